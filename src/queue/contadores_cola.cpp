/*
 * Counts the change records waiting in COMUNICACIONES. Each count is one COUNT(*) query with this
 * site's identifier bound to its single placeholder. The set-aside count comes from the
 * failed-records summary.
 */
#include "queue/contadores_cola.h"

#include "core/conversiones.h"
#include "db/dao_conexion.h"
#include "queue/registros_fallidos.h"

namespace {

qint64 contar(DAO_Conexion& dao, const QString& sql, const QString& sitio) {
  auto rs = dao.Query(sql, {Variant(sitio)});
  // An empty recordset counts as zero instead of being read.
  const qint64 n = DAO_Conexion::RsVacio(rs) ? 0 : vb::CLng((*rs)[0]);
  DAO_Conexion::CerrarRs(rs);
  return n;
}

}  // namespace

ContadoresCola contarCola(DAO_Conexion& dao, const QString& sitio) {
  ContadoresCola c;
  // The same conditions as the outbound batch and the apply pass.
  c.porEnviar = contar(dao,
                       QStringLiteral("SELECT COUNT(*) FROM COMUNICACIONES WHERE ENVIADO = False AND Destino <> ? "
                                      "AND Origen <> '0'"),
                       sitio);
  // Records whose Funcion is 'X' are left out, since they are never applied.
  c.porAplicar = contar(dao, QStringLiteral("SELECT COUNT(*) FROM COMUNICACIONES WHERE FUNCION <> 'X' AND DESTINO = ?"), sitio);
  c.apartados = contarRegistrosFallidos(dao).apartados;
  return c;
}
