// The records exchanged with the online payment service, its payment method
// codes and the payment states of a participant.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/invoice/invoice.h"
#include "model/variant/variant_codec.h"
#include "model/records/commerce.h"
#include "model/variant/variant_map.h"

namespace omnix::pay {

// ---- Payment method codes ----

inline constexpr int64_t PmNoPayment = 0;
inline constexpr int64_t PmCCEUR = 2;
inline constexpr int64_t PmCCCHF = 3;
inline constexpr int64_t PmUEBD = 4;
inline constexpr int64_t PmBAR = 5;
inline constexpr int64_t PmSPF = 6;
inline constexpr int64_t PmPPalEUR = 7;
inline constexpr int64_t PmUEBCH = 8;
inline constexpr int64_t PmEINZCH = 10;
inline constexpr int64_t PmUEBSOF = 12;
inline constexpr int64_t PmPPalGBP = 14;
inline constexpr int64_t PmPPalUSD = 15;
inline constexpr int64_t PmSEPA = 16;
inline constexpr int64_t PmCCGBP = 17;
inline constexpr int64_t PmSEPADATA = 19;
inline constexpr int64_t PmOwnEPAY = 20;
inline constexpr int64_t PmOwnPPal = 21;
inline constexpr int64_t PmOwnWireT = 22;
inline constexpr int64_t PmOwnPaytrail = 25;
inline constexpr int64_t PmOwnOnePAY = 26;
inline constexpr int64_t PmTelr = 27;
inline constexpr int64_t PmOwnOnePAYDom = 28;
inline constexpr int64_t PmFatora = 29;
inline constexpr int64_t PmTwint = 30;
inline constexpr int64_t PmStripeCard = 31;
inline constexpr int64_t PmOwnPaytrailV2 = 32;
inline constexpr int64_t PmTelrSale = 33;
inline constexpr int64_t PmRedSys = 34;
inline constexpr int64_t PmMollieBancontact = 35;
inline constexpr int64_t PmPayTabs = 36;
inline constexpr int64_t PmAsiaPay = 37;
inline constexpr int64_t PmMercadoPago = 38;
inline constexpr int64_t PmXendit = 41;
inline constexpr int64_t PmTazaPay = 42;
inline constexpr int64_t PmCB = 99;

// ---- Payment states of a participant ----

inline constexpr int64_t PayStateUndefined = 0;
inline constexpr int64_t PayStatePending = 1;
inline constexpr int64_t PayStateUnderpaid = 2;
inline constexpr int64_t PayStatePaid = 3;
inline constexpr int64_t PayStateOverpaid = 4;
inline constexpr int64_t PayStateNoPayout = 5;

// ---- Records ----

// The payment service's answer to a capture.
struct CaptureResponse {
  variant::VariantMap AddFields;     // participant fields to set on every saved record
  std::vector<std::string> OPJSONs;  // the OPJSON value of each saved record, by position
  // Payment terms to pass on to the registrant; absent (null) when none.
  std::optional<invoice::PaymentTerms> PaymentTerms;

  static constexpr auto JsonFields() {
    using T = CaptureResponse;
    return std::tuple{json::Field("AddFields", &T::AddFields), json::Field("OPJSONs", &T::OPJSONs),
                      json::Field("PaymentTerms", &T::PaymentTerms)};
  }
};

// Sent to the payment service to start a payment.
struct CreateRequest {
  int64_t CustNo = 0;               // customer number of the event's owner
  int64_t Event = 0;                // event number
  std::string IP;                   // the registrant's IP address
  std::string RegName;              // registration form
  std::string RegKey;               // key of the registration form
  bool TestMode = false;            // a test payment
  int64_t ChangeID = 0;             // change ID of a changed registration
  decimal::Decimal Amount;          // amount to pay
  decimal::Decimal Fees;            // payment fees
  decimal::Decimal UserFees;        // fees charged to the registrant
  decimal::Decimal Kickback;        // share returned to the organiser
  std::string Currency;             // currency of the payment
  double ExchangeRate = 0;          // rate between Currency and EventCurrency
  std::string EventCurrency;        // currency of the event
  variant::VariantMap PaymentData;  // method-specific data entered by the registrant
  std::string Data;                 // the registration data
  // The entry-fee lines, one list per participant.
  std::vector<std::vector<model::EntryFeeItem>> EntryFeeDetails;
  int64_t Method = 0;              // payment method code
  std::string Lang;                // language of the registrant
  std::string DataToken;           // token of the registration data
  std::string PaymentMethodToken;  // token of the chosen payment method

  static constexpr auto JsonFields() {
    using T = CreateRequest;
    return std::tuple{json::Field("CustNo", &T::CustNo),
                      json::Field("Event", &T::Event),
                      json::Field("IP", &T::IP),
                      json::Field("RegName", &T::RegName),
                      json::Field("RegKey", &T::RegKey),
                      json::Field("TestMode", &T::TestMode),
                      json::Field("ChangeID", &T::ChangeID),
                      json::Field("Amount", &T::Amount),
                      json::Field("Fees", &T::Fees),
                      json::Field("UserFees", &T::UserFees),
                      json::Field("Kickback", &T::Kickback),
                      json::Field("Currency", &T::Currency),
                      json::Field("ExchangeRate", &T::ExchangeRate),
                      json::Field("EventCurrency", &T::EventCurrency),
                      json::Field("PaymentData", &T::PaymentData),
                      json::Field("Data", &T::Data),
                      json::Field("EntryFeeDetails", &T::EntryFeeDetails),
                      json::Field("Method", &T::Method),
                      json::Field("Lang", &T::Lang),
                      json::Field("DataToken", &T::DataToken),
                      json::Field("PaymentMethodToken", &T::PaymentMethodToken)};
  }
};

// The payment service's answer to CreateRequest.
struct CreateResult {
  std::string PaymentToken;                           // token of the payment
  std::string Redirect;                               // where to send the browser
  std::map<std::string, std::string> RedirectParams;  // parameters of the redirect
  std::map<std::string, std::string> ConfirmDetails;  // details to confirm

  static constexpr auto JsonFields() {
    using T = CreateResult;
    return std::tuple{json::Field("paymentToken", &T::PaymentToken),
                      json::Field("redirect", &T::Redirect),
                      json::Field("redirectParams", &T::RedirectParams),
                      json::Field("confirmDetails", &T::ConfirmDetails)};
  }
};

// The payment service's answer after the payment provider has answered.
struct FinishResult {
  std::string PaymentToken;   // token of the payment
  std::string RefusalReason;  // why the payment was refused; empty when it was not
  int64_t PmID = 0;           // payment method code
  std::string Data;           // the registration data
  std::string DataToken;      // token of the registration data

  static constexpr auto JsonFields() {
    using T = FinishResult;
    return std::tuple{json::Field("PaymentToken", &T::PaymentToken),
                      json::Field("RefusalReason", &T::RefusalReason),
                      json::Field("PmID", &T::PmID), json::Field("Data", &T::Data),
                      json::Field("DataToken", &T::DataToken)};
  }
};

// One payment method offered.
struct MethodOption {
  int64_t ID = 0;               // payment method code
  std::string NameShort;        // short name
  std::string Name;             // name
  decimal::Decimal EntryFee;    // entry fee in the method's currency
  decimal::Decimal PaymentFee;  // fee of the payment
  decimal::Decimal UserFee;     // fee charged to the registrant
  decimal::Decimal Kickback;    // share returned to the organiser (key "KB")
  std::string Currency;         // currency code
  double ExchangeRate = 0;      // rate between Currency and the event's currency
  std::string SEPANotBefore;    // earliest direct-debit date; left out when empty
  bool NoTestMode = false;      // the method has no test mode
  std::string Token;            // token of the method

  static constexpr auto JsonFields() {
    using T = MethodOption;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("NameShort", &T::NameShort),
                      json::Field("Name", &T::Name),
                      json::Field("EntryFee", &T::EntryFee),
                      json::Field("PaymentFee", &T::PaymentFee),
                      json::Field("UserFee", &T::UserFee),
                      json::Field("KB", &T::Kickback),
                      json::Field("Currency", &T::Currency),
                      json::Field("ExchangeRate", &T::ExchangeRate),
                      json::Field("SEPANotBefore", &T::SEPANotBefore, json::OmitEmpty),
                      json::Field("NoTestMode", &T::NoTestMode),
                      json::Field("Token", &T::Token)};
  }
};

}  // namespace omnix::pay
