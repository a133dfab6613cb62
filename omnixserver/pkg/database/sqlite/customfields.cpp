#include "omnixserver/pkg/database/sqlite/customfields.h"

namespace omnix::sqlite {

customFieldSQL newCustomFieldSQL(const model::CustomField& f) {
  customFieldSQL r;
  r.ID = f.ID;
  r.Name = f.Name;
  r.AltName = f.AltName;
  r.Label = f.Label;
  r.Group = f.Group;
  r.FieldType = f.FieldType;
  r.Enabled = f.Enabled;
  r.Config = f.Config;
  r.OrderPos = f.OrderPos;
  r.Default = f.Default;
  r.Placeholder = f.Placeholder;
  r.Mandatory = f.Mandatory;
  r.MinLen = f.MinLen;
  r.MaxLen = f.MaxLen;
  return r;
}

model::CustomField customFieldSQL::model() const {
  model::CustomField f;
  f.ID = ID;
  f.Name = Name;
  f.AltName = AltName;
  f.Label = Label;
  f.Group = Group;
  f.FieldType = FieldType;
  f.Enabled = Enabled;
  f.Config = Config;
  f.OrderPos = OrderPos;
  f.Default = Default;
  f.Placeholder = Placeholder;
  f.Mandatory = Mandatory;
  f.MinLen = MinLen;
  f.MaxLen = MaxLen;
  return f;
}

}  // namespace omnix::sqlite
