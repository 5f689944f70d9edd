/*
 * Rewrites the statement before handing it to Query: each "?" outside a quoted literal takes the
 * next value, either kept as a bound parameter or, when debeEscribirse says so, written in as a
 * quoted literal.
 */
#include "apply/consulta_datos.h"

namespace {

bool debeEscribirse(const Variant& v, bool primero) {
  if (!v.esTexto()) return false;
  return v.texto().contains(QLatin1String("::")) || (primero && v.texto().isEmpty());
}

}  // namespace

db::RecordsetPtr consultaDatos(DAO_Conexion& dao, const QString& sSql, const Parametros& valores) {
  QString sql;
  sql.reserve(sSql.size() + 16);
  Parametros enlazados;
  size_t k = 0;
  bool enLiteral = false;
  for (const QChar c : sSql) {
    if (c == QLatin1Char('\'')) enLiteral = !enLiteral;
    if (c == QLatin1Char('?') && !enLiteral && k < valores.size()) {
      const Variant& v = valores[k++];
      // primero is true while nothing has been bound yet, even if earlier values were written in
      // as literals.
      if (debeEscribirse(v, enlazados.empty())) {
        sql += QLatin1Char('\'') + DAO_Conexion::ValidarSql(v) + QLatin1Char('\'');
      } else {
        sql += c;
        enlazados.push_back(v);
      }
      continue;
    }
    sql += c;
  }
  return dao.Query(sql, enlazados);
}
