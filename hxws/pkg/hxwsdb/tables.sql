-- The tables of the web server's store. The program uses them but never
-- creates them: load this file into the store's database once
-- (mariadb hxws < hxws/pkg/hxwsdb/tables.sql). Date-time columns hold the
-- zero date for "not set", which the server's default SQL mode accepts.

CREATE TABLE IF NOT EXISTS sessions (
  SessID VARCHAR(190) NOT NULL,
  User VARCHAR(64) NOT NULL DEFAULT '',
  SubUser BIGINT NOT NULL DEFAULT 0,
  IP VARCHAR(64) NOT NULL DEFAULT '',
  SessToken VARCHAR(255) NOT NULL DEFAULT '',
  AuthToken TEXT NOT NULL,
  Lang VARCHAR(16) NOT NULL DEFAULT '',
  Created DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  LastUse DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  SaveCount BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (SessID),
  KEY LastUse (LastUse)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS cache (
  EventID VARCHAR(64) NOT NULL,
  CacheKey VARCHAR(190) NOT NULL,
  ModJobID BIGINT NOT NULL DEFAULT 0,
  ResponseStatus BIGINT NOT NULL DEFAULT 0,
  Data LONGBLOB NOT NULL,
  UNIQUE KEY EventKey (EventID, CacheKey)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS emailJobs (
  ID VARCHAR(64) NOT NULL,
  EventID VARCHAR(64) NOT NULL DEFAULT '',
  Created DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  Finished DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  ChargeToken TEXT NOT NULL,
  Status VARCHAR(255) NOT NULL DEFAULT '',
  Error TEXT NOT NULL,
  TotalCount BIGINT NOT NULL DEFAULT 0,
  ProcessedCount BIGINT NOT NULL DEFAULT 0,
  ErrorCount BIGINT NOT NULL DEFAULT 0,
  Running TINYINT(1) NOT NULL DEFAULT 0,
  EmailTemplateName VARCHAR(255) NOT NULL DEFAULT '',
  Lang VARCHAR(16) NOT NULL DEFAULT '',
  Instance VARCHAR(190) NOT NULL DEFAULT '',
  PRIMARY KEY (ID),
  KEY EventCreated (EventID, Created),
  KEY RunningInstance (Running, Instance)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS emailJobMessages (
  ID BIGINT NOT NULL AUTO_INCREMENT,
  EmailJobID VARCHAR(64) NOT NULL,
  MsgIndex BIGINT NOT NULL DEFAULT 0,
  Bib BIGINT NOT NULL DEFAULT 0,
  PID BIGINT NOT NULL DEFAULT 0,
  Message LONGTEXT NOT NULL,
  Sent DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  Response TEXT NOT NULL,
  PRIMARY KEY (ID),
  KEY JobIndex (EmailJobID, MsgIndex)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
