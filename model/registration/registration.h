// The online registration form: its steps, elements, fields, values,
// validation rules, payment and refund methods, confirmation and after-save
// actions. The web server renders and checks the form; the event server
// evaluates parts of it. Every member is always written, under its own name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/datetime/datetime.h"
#include "model/variant/variant_codec.h"

namespace omnix::registration {

// A check of an input.
struct ValidationRule {
  std::string Rule;  // formula that must hold
  std::string Msg;   // message shown when it does not

  static constexpr auto JsonFields() {
    using T = ValidationRule;
    return std::tuple{json::Field("Rule", &T::Rule), json::Field("Msg", &T::Msg)};
  }
};

// A style attribute of an element.
struct Style {
  std::string Attribute;  // style attribute
  std::string Value;      // its value

  static constexpr auto JsonFields() {
    using T = Style;
    return std::tuple{json::Field("Attribute", &T::Attribute), json::Field("Value", &T::Value)};
  }
};

// One choice of a field.
struct Value {
  json::RawJSON Value;             // the stored value, any JSON value as read
  std::string Label;               // label
  bool Enabled = false;            // choice offered
  datetime::DateTime EnabledFrom;  // start of the span in which it is offered
  datetime::DateTime EnabledTo;    // end of that span
  int64_t MaxCapacity = 0;         // how many may choose it
  std::string ShowIf;              // formula: offer the choice when true

  static constexpr auto JsonFields() {
    using T = registration::Value;
    return std::tuple{
        json::Field("Value", &T::Value),         json::Field("Label", &T::Label),
        json::Field("Enabled", &T::Enabled),     json::Field("EnabledFrom", &T::EnabledFrom),
        json::Field("EnabledTo", &T::EnabledTo), json::Field("MaxCapacity", &T::MaxCapacity),
        json::Field("ShowIf", &T::ShowIf)};
  }
};

// The input of an element.
struct Field {
  std::string Name;                            // participant field
  std::string ControlType;                     // kind of control
  int64_t Mandatory = 0;                       // whether and how a value is required
  std::string DefaultValue;                    // default value
  int64_t DefaultValueType = 0;                // how DefaultValue is read
  std::string Placeholder;                     // placeholder text
  std::string Unique;                          // uniqueness rule
  std::string Special;                         // special input kind
  std::string SpecialDetails;                  // its configuration
  bool ForceUpdate = false;                    // write the value also when unchanged
  std::vector<registration::Value> Values;     // the choices
  std::vector<std::string> AdditionalOptions;  // further options
  std::vector<std::string> Flags;              // flags

  static constexpr auto JsonFields() {
    using T = Field;
    return std::tuple{json::Field("Name", &T::Name),
                      json::Field("ControlType", &T::ControlType),
                      json::Field("Mandatory", &T::Mandatory),
                      json::Field("DefaultValue", &T::DefaultValue),
                      json::Field("DefaultValueType", &T::DefaultValueType),
                      json::Field("Placeholder", &T::Placeholder),
                      json::Field("Unique", &T::Unique),
                      json::Field("Special", &T::Special),
                      json::Field("SpecialDetails", &T::SpecialDetails),
                      json::Field("ForceUpdate", &T::ForceUpdate),
                      json::Field("Values", &T::Values),
                      json::Field("AdditionalOptions", &T::AdditionalOptions),
                      json::Field("Flags", &T::Flags)};
  }
};

// One element of a step; elements nest through Children.
struct Element {
  std::string Type;                             // kind of element
  std::string Label;                            // label
  bool Enabled = false;                         // element active
  datetime::DateTime EnabledFrom;               // start of the active span
  datetime::DateTime EnabledTo;                 // end of the active span
  std::optional<registration::Field> Field;     // the input; absent (null) when there is none
  std::string ShowIf;                           // formula: show the element when true
  int64_t ShowIfMode = 0;                       // how ShowIf is applied
  std::string ShowIfCurr;                       // formula over the values being entered
  int64_t ShowIfCurrMode = 0;                   // how ShowIfCurr is applied
  bool ShowIfInitial = false;                   // initial visibility
  std::vector<Style> Styles;                    // styles
  std::string ClassName;                        // style class
  int64_t ID = 0;                               // element number
  int64_t Common = 0;                           // common-element setting
  std::vector<ValidationRule> ValidationRules;  // checks of the input
  std::vector<Element> Children;                // nested elements

  static constexpr auto JsonFields() {
    using T = Element;
    return std::tuple{json::Field("Type", &T::Type),
                      json::Field("Label", &T::Label),
                      json::Field("Enabled", &T::Enabled),
                      json::Field("EnabledFrom", &T::EnabledFrom),
                      json::Field("EnabledTo", &T::EnabledTo),
                      json::Field("Field", &T::Field),
                      json::Field("ShowIf", &T::ShowIf),
                      json::Field("ShowIfMode", &T::ShowIfMode),
                      json::Field("ShowIfCurr", &T::ShowIfCurr),
                      json::Field("ShowIfCurrMode", &T::ShowIfCurrMode),
                      json::Field("ShowIfInitial", &T::ShowIfInitial),
                      json::Field("Styles", &T::Styles),
                      json::Field("ClassName", &T::ClassName),
                      json::Field("ID", &T::ID),
                      json::Field("Common", &T::Common),
                      json::Field("ValidationRules", &T::ValidationRules),
                      json::Field("Children", &T::Children)};
  }
};

// One page of the form.
struct Step {
  int64_t ID = 0;                  // step number
  std::string Title;               // title
  bool Enabled = false;            // step active
  datetime::DateTime EnabledFrom;  // start of the active span
  datetime::DateTime EnabledTo;    // end of the active span
  std::vector<Element> Elements;   // the elements
  std::string ButtonText;          // text of the button to the next step

  static constexpr auto JsonFields() {
    using T = Step;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Title", &T::Title),
                      json::Field("Enabled", &T::Enabled),
                      json::Field("EnabledFrom", &T::EnabledFrom),
                      json::Field("EnabledTo", &T::EnabledTo),
                      json::Field("Elements", &T::Elements),
                      json::Field("ButtonText", &T::ButtonText)};
  }
};

// A value set besides the form's fields.
struct AdditionalValue {
  std::string FieldName;      // participant field
  std::string Source;         // where the value comes from
  std::string Value;          // the value or its formula
  std::string Filter;         // formula: set it only when true
  std::string FilterInitial;  // formula checked on the initial data

  static constexpr auto JsonFields() {
    using T = AdditionalValue;
    return std::tuple{json::Field("FieldName", &T::FieldName), json::Field("Source", &T::Source),
                      json::Field("Value", &T::Value), json::Field("Filter", &T::Filter),
                      json::Field("FilterInitial", &T::FilterInitial)};
  }
};

// A payment or refund method offered by the form.
struct PaymentMethod {
  int64_t ID = 0;                  // payment method code (pay::Pm...)
  std::string Label;               // label
  bool Enabled = false;            // method offered
  datetime::DateTime EnabledFrom;  // start of the span in which it is offered
  datetime::DateTime EnabledTo;    // end of that span
  std::string Filter;              // formula: offer it only when true

  static constexpr auto JsonFields() {
    using T = PaymentMethod;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Label", &T::Label),
                      json::Field("Enabled", &T::Enabled),
                      json::Field("EnabledFrom", &T::EnabledFrom),
                      json::Field("EnabledTo", &T::EnabledTo),
                      json::Field("Filter", &T::Filter)};
  }
};

// The confirmation page.
struct Confirmation {
  std::string Title;       // title
  std::string Expression;  // the page's content formula

  static constexpr auto JsonFields() {
    using T = Confirmation;
    return std::tuple{json::Field("Title", &T::Title), json::Field("Expression", &T::Expression)};
  }
};

// An action after saving.
struct AfterSave {
  std::string Type;                // kind of action
  std::string Value;               // its content
  std::string Destination;         // where it goes
  std::string Filter;              // formula: run it only when true
  std::vector<std::string> Flags;  // flags

  static constexpr auto JsonFields() {
    using T = AfterSave;
    return std::tuple{json::Field("Type", &T::Type), json::Field("Value", &T::Value),
                      json::Field("Destination", &T::Destination),
                      json::Field("Filter", &T::Filter), json::Field("Flags", &T::Flags)};
  }
};

// Messages shown outside the form's active span.
struct ErrorMessages {
  std::string BeforRegStart;  // before the form opens (the key is spelled so)
  std::string AfterRegEnd;    // after it closes

  static constexpr auto JsonFields() {
    using T = ErrorMessages;
    return std::tuple{json::Field("BeforRegStart", &T::BeforRegStart),
                      json::Field("AfterRegEnd", &T::AfterRegEnd)};
  }
};

// An online registration form.
struct Registration {
  std::string Name;  // name of the form
  std::string Key;   // key by which the form is opened
  // Salt of the change keys: a participant's change key is the MD5 text of
  // the change ID, "_", this salt, "_" and the event ID. A form without it
  // offers no change links.
  std::string ChangeKeySalt;
  std::string Title;               // title
  bool Enabled = false;            // form active
  datetime::DateTime EnabledFrom;  // start of the active span
  datetime::DateTime EnabledTo;    // end of the active span
  std::string TestModeKey;         // key of the test mode
  // Kind of form; "change_single" and "change_group" are the forms through
  // which one participant or a whole group registration changes its data.
  std::string Type;
  int64_t GroupMin = 0;                            // least participants per registration
  int64_t GroupMax = 0;                            // most participants per registration
  int64_t GroupDefault = 0;                        // participants shown at first
  int64_t GroupInc = 0;                            // step when adding participants
  int64_t Contest = 0;                             // contest of the form
  int64_t Limit = 0;                               // limit of registrations
  std::string ChangeIdentityField;                 // field identifying a participant on changes
  std::string ChangeIdentityFilter;                // filter formula for changes
  std::vector<Step> Steps;                         // the pages
  std::vector<AdditionalValue> AdditionalValues;   // values set besides the fields
  bool CheckSex = false;                           // check the sex
  bool CheckDuplicate = false;                     // look for the same participant
  bool DontProposeGender = false;                  // do not propose a sex
  bool OnlinePayment = false;                      // online payment offered
  std::string OnlinePaymentButtonText;             // text of the payment button
  std::vector<PaymentMethod> PaymentMethods;       // payment methods
  bool OnlineRefund = false;                       // online refund offered
  std::vector<PaymentMethod> RefundMethods;        // refund methods
  registration::Confirmation Confirmation;         // confirmation page
  std::vector<registration::AfterSave> AfterSave;  // actions after saving
  std::string CSS;                                 // style sheet
  registration::ErrorMessages ErrorMessages;       // messages outside the active span

  static constexpr auto JsonFields() {
    using T = Registration;
    return std::tuple{json::Field("Name", &T::Name),
                      json::Field("Key", &T::Key),
                      json::Field("ChangeKeySalt", &T::ChangeKeySalt),
                      json::Field("Title", &T::Title),
                      json::Field("Enabled", &T::Enabled),
                      json::Field("EnabledFrom", &T::EnabledFrom),
                      json::Field("EnabledTo", &T::EnabledTo),
                      json::Field("TestModeKey", &T::TestModeKey),
                      json::Field("Type", &T::Type),
                      json::Field("GroupMin", &T::GroupMin),
                      json::Field("GroupMax", &T::GroupMax),
                      json::Field("GroupDefault", &T::GroupDefault),
                      json::Field("GroupInc", &T::GroupInc),
                      json::Field("Contest", &T::Contest),
                      json::Field("Limit", &T::Limit),
                      json::Field("ChangeIdentityField", &T::ChangeIdentityField),
                      json::Field("ChangeIdentityFilter", &T::ChangeIdentityFilter),
                      json::Field("Steps", &T::Steps),
                      json::Field("AdditionalValues", &T::AdditionalValues),
                      json::Field("CheckSex", &T::CheckSex),
                      json::Field("CheckDuplicate", &T::CheckDuplicate),
                      json::Field("DontProposeGender", &T::DontProposeGender),
                      json::Field("OnlinePayment", &T::OnlinePayment),
                      json::Field("OnlinePaymentButtonText", &T::OnlinePaymentButtonText),
                      json::Field("PaymentMethods", &T::PaymentMethods),
                      json::Field("OnlineRefund", &T::OnlineRefund),
                      json::Field("RefundMethods", &T::RefundMethods),
                      json::Field("Confirmation", &T::Confirmation),
                      json::Field("AfterSave", &T::AfterSave),
                      json::Field("CSS", &T::CSS),
                      json::Field("ErrorMessages", &T::ErrorMessages)};
  }
};

// A reusable group of elements.
struct Component {
  std::string Name;               // name
  std::vector<Element> Elements;  // the elements

  static constexpr auto JsonFields() {
    using T = Component;
    return std::tuple{json::Field("Name", &T::Name), json::Field("Elements", &T::Elements)};
  }
};

}  // namespace omnix::registration
