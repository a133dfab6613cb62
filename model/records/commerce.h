// The money records of a participant and of online registration: the lines
// of a computed entry fee, the online payments kept with a participant, and
// the registration requests sent to the event server with their answers.
// Invoices are in model/invoice, the payment service's records in model/pay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/date/time.h"
#include "model/decimal/decimal.h"
#include "model/invoice/invoice.h"
#include "model/records/codec.h"
#include "model/variant/variant_map.h"

namespace omnix::model {

// One line of a participant's entry fee.
struct EntryFeeItem {
  int64_t ID = 0;                   // entry-fee rule
  std::string Name;                 // its name
  decimal::Decimal Fee;             // amount
  std::string Field;                // participant field the line comes from
  decimal::Decimal Tax;             // tax rate, percent
  decimal::Decimal Multiplication;  // multiplier
  int64_t ContestID = 0;            // contest ID

  static constexpr auto JsonFields() {
    using T = EntryFeeItem;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("Fee", &T::Fee),
                      json::Field("Field", &T::Field),
                      json::Field("Tax", &T::Tax),
                      json::Field("Multiplication", &T::Multiplication),
                      json::Field("ContestID", &T::ContestID)};
  }
};

// One online payment of a participant.
struct OPDataPayment {
  int64_t ID = 0;             // payment number
  date::Time Created;         // when the payment was created
  int64_t Method = 0;         // payment method code (pay::Pm...)
  std::string Reference;      // payment reference
  decimal::Decimal Amount;    // amount
  decimal::Decimal Fees;      // fees of the payment; left out when 0
  std::string Currency;       // currency code
  decimal::Decimal Received;  // amount received
  std::string Comment;        // comment; left out when empty
  bool Canceled = false;      // payment cancelled; left out when not

  static constexpr auto JsonFields() {
    using T = OPDataPayment;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Created", &T::Created),
                      json::Field("Method", &T::Method),
                      json::Field("Reference", &T::Reference),
                      json::Field("Amount", &T::Amount),
                      json::Field("Fees", &T::Fees, json::OmitEmpty),
                      json::Field("Currency", &T::Currency),
                      json::Field("Received", &T::Received),
                      json::Field("Comment", &T::Comment, json::OmitEmpty),
                      json::Field("Canceled", &T::Canceled, json::OmitEmpty)};
  }
};

// The online payments of one participant, kept as JSON text in its OPJSON
// field.
struct OPData {
  decimal::Decimal EntryFees;           // amount due
  decimal::Decimal Processed;           // amount processed
  decimal::Decimal Received;            // amount received
  date::Time Date;                      // when the data was last changed
  std::vector<OPDataPayment> Payments;  // the payments

  static constexpr auto JsonFields() {
    using T = OPData;
    return std::tuple{json::Field("EntryFees", &T::EntryFees),
                      json::Field("Processed", &T::Processed),
                      json::Field("Received", &T::Received), json::Field("Date", &T::Date),
                      json::Field("Payments", &T::Payments)};
  }
};

// One participant of an online registration.
struct RegistrationRequestRecord {
  int64_t PID = 0;                       // the participant to change; 0 for a new one
  variant::VariantMap Record;            // field name to value
  std::vector<std::string> Expressions;  // formulas to evaluate for the answer

  static constexpr auto JsonFields() {
    using T = RegistrationRequestRecord;
    return std::tuple{json::Field("PID", &T::PID), json::Field("Record", &T::Record),
                      json::Field("Expressions", &T::Expressions)};
  }
};

// An online registration sent to the event server.
struct RegistrationRequest {
  std::string DataToken;                           // token of the registration data
  std::string PaymentToken;                        // empty when no online payment is involved
  std::string RegName;                             // registration form; the history user of the job
  std::vector<RegistrationRequestRecord> Records;  // the participants

  static constexpr auto JsonFields() {
    using T = RegistrationRequest;
    return std::tuple{json::Field("DataToken", &T::DataToken),
                      json::Field("PaymentToken", &T::PaymentToken),
                      json::Field("RegName", &T::RegName), json::Field("Records", &T::Records)};
  }
};

// The answer for one participant of a registration.
struct RegistrationRequestResponseRecord {
  variant::VariantMap Expressions;      // formula to value
  std::vector<EntryFeeItem> EntryFees;  // the computed entry fee
  bool HasDuplicate = false;            // a participant with the same data exists

  static constexpr auto JsonFields() {
    using T = RegistrationRequestResponseRecord;
    return std::tuple{json::Field("Expressions", &T::Expressions),
                      json::Field("EntryFees", &T::EntryFees),
                      json::Field("HasDuplicate", &T::HasDuplicate)};
  }
};

// The answer to a registration.
struct RegistrationRequestResponse {
  // One per request record, in order.
  std::vector<RegistrationRequestResponseRecord> Records;
  // From the payment service; absent (null) when it gave none.
  std::optional<invoice::PaymentTerms> PaymentTerms;

  static constexpr auto JsonFields() {
    using T = RegistrationRequestResponse;
    return std::tuple{json::Field("Records", &T::Records),
                      json::Field("PaymentTerms", &T::PaymentTerms)};
  }
};

}  // namespace omnix::model
