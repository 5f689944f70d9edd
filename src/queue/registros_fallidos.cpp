/*
 * Tracks change records that failed to go out or to be applied, in COMUNICACIONES_FALLIDAS keyed
 * by the record's id. registrarFallo counts the attempts on a received record, schedules the next
 * attempt after a doubling wait and sets the record aside on reaching kMaximoIntentos; apartar
 * sets a record aside at once. reintentar and descartar act on an operator's choice. The two
 * subquery texts let other queries leave out waiting or set-aside records, and the summaries count
 * only rows that still join a record in COMUNICACIONES.
 */
#include "queue/registros_fallidos.h"

#include <algorithm>

#include "core/conversiones.h"
#include "db/dao_conexion.h"
#include "queue/estado_sincronizador.h"

namespace {

const QString kFormatoFecha = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Dates are kept as "yyyy-MM-dd HH:mm:ss" text, which sorts and compares in time order.
const char* const kTabla = R"sql(
CREATE TABLE IF NOT EXISTS COMUNICACIONES_FALLIDAS (
  id INTEGER PRIMARY KEY,
  Tipo TEXT(10) NOT NULL COLLATE NOCASE,
  Intentos INTEGER NOT NULL DEFAULT 0,
  PrimerFallo TEXT(19),
  UltimoIntento TEXT(19),
  ProximoIntento TEXT(19),
  UltimoError LONGTEXT,
  Apartado YESNO NOT NULL DEFAULT 0,
  Referencia TEXT(255) COLLATE NOCASE,
  Contexto LONGTEXT
)
)sql";

const QString kNombreTabla = QStringLiteral("COMUNICACIONES_FALLIDAS");

QString textoOVacio(const Variant& v) { return (v.esNulo() || v.esVacio()) ? QString() : vb::CStr(v); }

// Only records still in COMUNICACIONES count: another program may have deleted one.
ResumenFallidos leerResumen(DAO_Conexion& dao) {
  ResumenFallidos r;
  // An aggregate without GROUP BY yields one row even when nothing matches, so the value is read
  // without an emptiness check. SUM over no rows is null, which reads as zero below.
  auto rs = dao.consultaDatos(QStringLiteral(
      "SELECT COUNT(*) AS n, SUM(IIF(f.Apartado <> 0, 1, 0)) AS apartados "
      "FROM COMUNICACIONES_FALLIDAS f INNER JOIN COMUNICACIONES c ON c.id = f.id"));
  const int total = vb::CLng(rs->value(QStringLiteral("n")));
  const Variant apartados = rs->value(QStringLiteral("apartados"));
  r.apartados = (apartados.esNulo() || apartados.esVacio()) ? 0 : vb::CLng(apartados);
  // Every joined row that is not set aside counts as retrying.
  r.reintentando = total - r.apartados;
  return r;
}

}  // namespace

// Creating the table here lets every later method assume it exists.
RegistrosFallidos::RegistrosFallidos(DAO_Conexion& dao) : dao_(dao) { crearTabla(dao_); }

void RegistrosFallidos::crearTabla(DAO_Conexion& dao) { crearTablaSiFalta(dao, kNombreTabla, QString::fromLatin1(kTabla)); }

QString RegistrosFallidos::textoFecha(const QDateTime& t) { return t.toString(kFormatoFecha); }

// Starts at kPrimeraEsperaSegundos and doubles once for each attempt after the first, stopping as
// soon as the cap is reached, so a large count cannot overflow. With a first wait w, attempt 3
// waits 4w; std::min trims the last doubling to kEsperaMaximaSegundos. A count of 0 or less gets
// the first wait.
int RegistrosFallidos::esperaSegundos(int intentos) {
  int espera = kPrimeraEsperaSegundos;
  for (int i = 1; i < intentos && espera < kEsperaMaximaSegundos; ++i) espera *= 2;
  return std::min(espera, kEsperaMaximaSegundos);
}

// The placeholder takes the current time as text. An empty ProximoIntento sorts below any date
// text, so such a record is not waiting and is due at once.
QString RegistrosFallidos::subconsultaEnEspera() {
  return QStringLiteral("SELECT id FROM COMUNICACIONES_FALLIDAS WHERE Apartado <> 0 OR ProximoIntento > ?");
}

QString RegistrosFallidos::subconsultaApartados() {
  return QStringLiteral("SELECT id FROM COMUNICACIONES_FALLIDAS WHERE Apartado <> 0");
}

RegistrosFallidos::Fallo RegistrosFallidos::registrarFallo(int32_t id, const QString& error, const QDateTime& ahora,
                                                           const QString& contexto, const QString& referencia) {
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT Intentos FROM COMUNICACIONES_FALLIDAS WHERE id = ?"), {Variant(id)});
  const bool existe = !DAO_Conexion::RsVacio(rs);
  Fallo f;
  // A first failure gives 1; each later one adds one to the stored count.
  f.intentos = (existe ? vb::CLng(rs->value(QStringLiteral("Intentos"))) : 0) + 1;
  // The record is set aside on the attempt that reaches kMaximoIntentos, not on the one after it.
  f.apartado = f.intentos >= kMaximoIntentos;
  // The returned Fallo carries a next attempt even when the record is set aside, though then an
  // empty text is stored.
  f.proximoIntento = ahora.addSecs(esperaSegundos(f.intentos));
  // Null cannot be bound as a value here; an empty text never falls due either.
  const Variant proximo(f.apartado ? QString() : textoFecha(f.proximoIntento));
  const QString cuando = textoFecha(ahora);
  if (existe) {
    // Tipo and PrimerFallo keep the values written on the first failure.
    dao_.comandoDatos(QStringLiteral("UPDATE COMUNICACIONES_FALLIDAS SET Intentos = ?, UltimoIntento = ?, ProximoIntento = ?, "
                                     "UltimoError = ?, Apartado = ?, Referencia = ?, Contexto = ? WHERE id = ?"),
                      {Variant(f.intentos), Variant(cuando), proximo, Variant(error), Variant(f.apartado),
                       Variant(referencia), Variant(contexto), Variant(id)});
  } else {
    // A new row always takes the type kAplicar, and its first failure and last attempt share the
    // current time.
    dao_.comandoDatos(QStringLiteral("INSERT INTO COMUNICACIONES_FALLIDAS (id, Tipo, Intentos, PrimerFallo, UltimoIntento, "
                                     "ProximoIntento, UltimoError, Apartado, Referencia, Contexto) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {Variant(id), Variant(kAplicar), Variant(f.intentos), Variant(cuando), Variant(cuando), proximo,
                       Variant(error), Variant(f.apartado), Variant(referencia), Variant(contexto)});
  }
  return f;
}

// Sets a record aside at once, whatever its count, with the type given. ProximoIntento becomes
// NULL, which never compares later than now, so Apartado alone keeps the record out. An existing
// row adds one attempt; a new row starts at one.
void RegistrosFallidos::apartar(int32_t id, const QString& tipo, const QString& error, const QDateTime& ahora) {
  const QString cuando = textoFecha(ahora);
  const int cambiadas = dao_.comandoDatos(
      QStringLiteral("UPDATE COMUNICACIONES_FALLIDAS SET Tipo = ?, Intentos = Intentos + 1, UltimoIntento = ?, "
                     "ProximoIntento = NULL, UltimoError = ?, Apartado = TRUE WHERE id = ?"),
      {Variant(tipo), Variant(cuando), Variant(error), Variant(id)});
  // The insert runs only when no row was updated, so the primary key never sees the id twice.
  if (cambiadas > 0) return;
  dao_.comandoDatos(QStringLiteral("INSERT INTO COMUNICACIONES_FALLIDAS (id, Tipo, Intentos, PrimerFallo, UltimoIntento, "
                                   "UltimoError, Apartado) VALUES (?, ?, 1, ?, ?, ?, TRUE)"),
                    {Variant(id), Variant(tipo), Variant(cuando), Variant(cuando), Variant(error)});
}

// Removes only the tracking row; the record in COMUNICACIONES stays.
void RegistrosFallidos::olvidar(int32_t id) {
  dao_.comandoDatos(QStringLiteral("DELETE FROM COMUNICACIONES_FALLIDAS WHERE id = ?"), {Variant(id)});
}

std::unordered_map<int32_t, QString> RegistrosFallidos::contextos() {
  std::unordered_map<int32_t, QString> mapa;
  // Only 'Aplicar' rows are mapped, and a null Contexto maps to an empty string. An empty result
  // gives an empty map.
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT id, Contexto FROM COMUNICACIONES_FALLIDAS WHERE Tipo = 'Aplicar'"));
  for (; !DAO_Conexion::RsVacio(rs) && !rs->eof(); rs->moveNext())
    mapa[vb::CLng(rs->value(QStringLiteral("id")))] = textoOVacio(rs->value(QStringLiteral("Contexto")));
  return mapa;
}

// Counts received records with a lower id and the same Referencia that are not set aside. An empty
// reference gives 0 without running a query.
int RegistrosFallidos::pendientesConReferencia(const QString& referencia, int32_t antesDe) {
  if (referencia.isEmpty()) return 0;
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT COUNT(*) AS n FROM COMUNICACIONES_FALLIDAS WHERE Tipo = 'Aplicar' AND "
                                         "Apartado = 0 AND id < ? AND Referencia = ?"),
                          {Variant(antesDe), Variant(referencia)});
  return vb::CLng(rs->value(QStringLiteral("n")));
}

void RegistrosFallidos::limpiarHuerfanos() {
  // Drops tracking rows whose record is no longer in COMUNICACIONES.
  dao_.comandoDatos(QStringLiteral("DELETE FROM COMUNICACIONES_FALLIDAS WHERE id NOT IN (SELECT id FROM COMUNICACIONES)"));
}

std::vector<RegistroFallido> RegistrosFallidos::listar() {
  // The inner join leaves out rows whose record is gone; ordering by id gives queue order.
  auto rs = dao_.consultaDatos(QStringLiteral(
      "SELECT f.id AS id, f.Tipo AS Tipo, c.Tabla AS Tabla, c.Origen AS Origen, c.Destino AS Destino, c.Campo1 AS Campo1, "
      "f.Intentos AS Intentos, f.ProximoIntento AS ProximoIntento, f.UltimoError AS UltimoError, f.Apartado AS Apartado "
      "FROM COMUNICACIONES_FALLIDAS f INNER JOIN COMUNICACIONES c ON c.id = f.id ORDER BY f.id"));
  std::vector<RegistroFallido> lista;
  if (DAO_Conexion::RsVacio(rs)) return lista;
  for (; !rs->eof(); rs->moveNext()) {
    RegistroFallido r;
    r.id = vb::CLng(rs->value(QStringLiteral("id")));
    r.tipo = textoOVacio(rs->value(QStringLiteral("Tipo")));
    const Variant tabla = rs->value(QStringLiteral("Tabla"));
    r.tabla = (tabla.esNulo() || tabla.esVacio()) ? 0 : vb::CLng(tabla);
    r.origen = textoOVacio(rs->value(QStringLiteral("Origen")));
    r.destino = textoOVacio(rs->value(QStringLiteral("Destino")));
    r.campo1 = textoOVacio(rs->value(QStringLiteral("Campo1")));
    r.intentos = vb::CLng(rs->value(QStringLiteral("Intentos")));
    r.proximoIntento = textoOVacio(rs->value(QStringLiteral("ProximoIntento")));
    r.ultimoError = textoOVacio(rs->value(QStringLiteral("UltimoError")));
    r.apartado = vb::CBool(rs->value(QStringLiteral("Apartado")));
    lista.push_back(r);
  }
  return lista;
}

ResumenFallidos RegistrosFallidos::resumen() { return leerResumen(dao_); }

// An id of 0 acts on every row; any other id acts on that row alone. Returns the rows deleted plus
// the rows updated.
int RegistrosFallidos::reintentar(int32_t id) {
  // Outbound records refused by the server simply go back to the queue; received ones are
  // due at once, keeping their attempt count.
  const QString filtro = id == 0 ? QString() : QStringLiteral(" AND id = ?");
  const Parametros p = id == 0 ? Parametros{} : Parametros{Variant(id)};
  // Deleting an 'Enviar' row ends its exclusion, so the next outbound batch picks the record up
  // again.
  int n = dao_.comandoDatos(QStringLiteral("DELETE FROM COMUNICACIONES_FALLIDAS WHERE Tipo = 'Enviar'") + filtro, p);
  // Bound first, matching the placeholder order. A set-aside row gets Intentos = kMaximoIntentos -
  // 1, so its next registrarFallo reaches kMaximoIntentos and sets it aside again. With a maximum
  // of 5 the row stores 4 and the next failure makes 5. ProximoIntento '' makes it due at once.
  Parametros pa{Variant(kMaximoIntentos - 1)};
  pa.insert(pa.end(), p.begin(), p.end());
  // A set-aside record gets one attempt more: if it fails again, it goes back aside.
  n += dao_.comandoDatos(QStringLiteral("UPDATE COMUNICACIONES_FALLIDAS SET Intentos = IIF(Apartado <> 0, ?, Intentos), "
                                        "Apartado = FALSE, ProximoIntento = '' WHERE Tipo = 'Aplicar'") +
                             filtro,
                         pa);
  return n;
}

// Deletes the tracking row and then the record itself inside one transaction. An id with no
// tracking row returns false before COMUNICACIONES is touched.
bool RegistrosFallidos::descartar(int32_t id) {
  Transaccion t(dao_);
  if (dao_.comandoDatos(QStringLiteral("DELETE FROM COMUNICACIONES_FALLIDAS WHERE id = ?"), {Variant(id)}) == 0) return false;
  dao_.comandoDatos(QStringLiteral("DELETE FROM COMUNICACIONES WHERE id = ?"), {Variant(id)});
  t.commit();
  return true;
}

ResumenFallidos contarRegistrosFallidos(DAO_Conexion& dao) {
  // Unlike resumen, this works on a database that never got the table: it returns a default
  // ResumenFallidos without querying.
  if (!existeTabla(dao, kNombreTabla)) return {};
  return leerResumen(dao);
}
