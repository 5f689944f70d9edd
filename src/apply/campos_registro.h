// Small readers of change-record fields and result-set columns shared by the apply handlers
// and the entity loaders: emptiness as the handlers test it, and texts with Null read as "".
#pragma once

#include <QString>

#include "core/conversiones.h"
#include "core/variant.h"
#include "db/recordset.h"

namespace campos {

// Null, Empty, or the empty text.
inline bool esVacio(const Variant& v) {
  return v.esNulo() || v.esVacio() || (v.esTexto() && v.texto().isEmpty());
}

// The value as text; Null and Empty give "".
inline QString texto(const Variant& v) { return (v.esNulo() || v.esVacio()) ? QString() : vb::CStr(v); }
inline QString texto(const db::Recordset& rs, const QString& nombre) { return texto(rs.value(nombre)); }

// A number field that may be left blank: blank gives 0, anything else must read as a number.
inline double numeroOCero(const Variant& v) {
  if (esVacio(v) || (v.esTexto() && vb::Trim(v.texto()).isEmpty())) return 0;
  return vb::CDbl(v);
}

// A flag field that may be left blank (row images never carry Booleans): blank gives false.
inline bool banderaOFalso(const Variant& v) {
  if (esVacio(v) || (v.esTexto() && vb::Trim(v.texto()).isEmpty())) return false;
  return vb::CBool(v);
}

}  // namespace campos
