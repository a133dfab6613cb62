-- Test fixture for the database "info" of the reference-data tests. Not real
-- reference data: the country rows carry real ISO codes so that lookups read
-- naturally, but the first names, their counts, the cities and the banks are
-- made up for the tests. Running it again resets the tables.
DROP TABLE IF EXISTS countries, states, cities, names, banks;

CREATE TABLE countries (
  IsoNo INT NOT NULL,
  IsoAlpha2 VARCHAR(2) NOT NULL,
  IsoAlpha3 VARCHAR(3) NOT NULL,
  IOCCode VARCHAR(3) NOT NULL,
  UCICode VARCHAR(3) NOT NULL,
  Name VARCHAR(100) NOT NULL,
  DeciSep VARCHAR(1) NOT NULL,
  AreaCode VARCHAR(10) NOT NULL,
  Currency VARCHAR(3) NOT NULL,
  CurrencyName VARCHAR(50) NOT NULL,
  CurrencyFracName VARCHAR(50) NOT NULL,
  EU TINYINT NOT NULL,
  Used TINYINT NOT NULL,
  ForwardTS VARCHAR(20) NOT NULL,
  de VARCHAR(100) NOT NULL,
  en VARCHAR(100) NOT NULL,
  fr VARCHAR(100) NULL
) CHARACTER SET utf8mb4;

INSERT INTO countries VALUES
  (276, 'DE', 'DEU', 'GER', 'GER', 'Germany', ',', '49', 'EUR', 'Euro', 'Cent', 1, 1, '', 'Deutschland', 'Germany', 'Allemagne'),
  (40, 'AT', 'AUT', 'AUT', 'AUT', 'Austria', ',', '43', 'EUR', 'Euro', 'Cent', 1, 1, '', 'Österreich', 'Austria', 'Autriche'),
  (4, 'AF', 'AFG', 'AFG', 'AFG', 'Afghanistan', '.', '93', 'AFN', 'Afghani', 'Pul', 0, 0, '', 'Afghanistan', 'Afghanistan', 'Afghanistan'),
  (0, 'XX', 'XXX', 'XXX', 'XXX', 'Nowhere', '.', '', '', '', '', 0, 0, '', 'Nirgendwo', 'Nowhere', 'Nulle part');

CREATE TABLE states (
  ID INT NOT NULL PRIMARY KEY,
  Name VARCHAR(100) NOT NULL
) CHARACTER SET utf8mb4;

INSERT INTO states VALUES (1, 'Fixture State One'), (2, 'Fixture State Two; with a semicolon');

CREATE TABLE cities (
  Country INT NOT NULL,
  ZIP VARCHAR(20) NOT NULL,
  Name VARCHAR(100) NOT NULL,
  State INT NOT NULL DEFAULT 0,
  Frequency INT NOT NULL DEFAULT 0,
  Imported TINYINT(1) NOT NULL DEFAULT 0,
  KEY (Country, ZIP),
  KEY (Country, Name)
) CHARACTER SET utf8mb4;

INSERT INTO cities VALUES
  (276, '11111', 'Musterstadt', 1, 5, 1),
  (276, '11111', 'Musterdorf', 1, 9, 0),
  (276, '22222', 'Beispielheim', 2, 7, 0),
  (276, '22222', 'Beispielhausen', 0, 3, 0),
  (840, '33333', 'Sample City', 2, 4, 0);

CREATE TABLE names (
  Name VARCHAR(100) NOT NULL PRIMARY KEY,
  CountM BIGINT NOT NULL DEFAULT 0,
  CountF BIGINT NOT NULL DEFAULT 0
) CHARACTER SET utf8mb4;

INSERT INTO names VALUES
  ('anna', 0, 120), ('anton', 80, 0), ('andrea', 30, 40), ('ana_b', 1, 1),
  ('anabel', 0, 5), ('kim', 10, 10), ('50%name', 0, 1);

CREATE TABLE banks (
  BranchNo VARCHAR(20) NOT NULL,
  Country INT NOT NULL,
  Name VARCHAR(100) NOT NULL,
  BIC VARCHAR(11) NOT NULL,
  KEY (BranchNo, Country)
) CHARACTER SET utf8mb4;

INSERT INTO banks VALUES
  ('12345678', 276, 'Fixture Bank Zeta', 'FIXTDEF1XXX'),
  ('12345678', 276, 'fixture bank alpha', 'FIXTDEF2XXX'),
  ('12345678', 40, 'Fixture Bank Austria', 'FIXTATF1XXX');
