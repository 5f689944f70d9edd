// Reading rows of a test database back as text, for assertions: each row a map from the
// lower-cased column name to the value's text ("<null>" for a null).
#pragma once

#include <QString>
#include <map>
#include <vector>

#include "core/conversiones.h"
#include "db/dao_conexion.h"
#include "json/json.h"

namespace prueba {

using FilaTexto = std::map<QString, QString>;

inline std::vector<FilaTexto> leerFilas(DAO_Conexion& dao, const QString& sSql) {
  std::vector<FilaTexto> filas;
  db::RecordsetPtr rs = dao.Query(sSql);
  for (; !rs->eof(); rs->moveNext()) {
    FilaTexto f;
    for (int i = 0; i < rs->fieldCount(); ++i) {
      const Variant v = rs->fieldValue(i);
      f[rs->fieldName(i).toLower()] = v.esNulo() ? QStringLiteral("<null>") : vb::CStr(v);
    }
    filas.push_back(f);
  }
  return filas;
}

// The COMUNICACIONES rows matching the condition, in id order.
inline std::vector<FilaTexto> comunicaciones(DAO_Conexion& dao, const QString& condicion = QStringLiteral("1 = 1")) {
  return leerFilas(dao, QStringLiteral("SELECT * FROM COMUNICACIONES WHERE ") + condicion + QStringLiteral(" ORDER BY id"));
}

inline int contarComunicaciones(DAO_Conexion& dao, const QString& condicion = QStringLiteral("1 = 1")) {
  db::RecordsetPtr rs = dao.Query(QStringLiteral("SELECT count(*) AS n FROM COMUNICACIONES WHERE ") + condicion);
  return vb::CLng(rs->value(QStringLiteral("n")));
}

// Parses JSON text that the test itself wrote; a parse error is a fault of the test.
inline JsonValor json(const QString& texto) {
  JsonValor v = leerJSON(texto);
  if (!getErroresJSON().isEmpty()) throw std::runtime_error(getErroresJSON().toStdString());
  return v;
}

}  // namespace prueba
