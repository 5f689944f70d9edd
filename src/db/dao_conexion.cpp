/*
 * Holds the one open db::Conexion and the database path, and turns the point-of-sale program's
 * calls into calls on that connection. Statements take positional Variant values in two styles.
 * comando and Query follow the point-of-sale program's binding rules (named "name::value" text,
 * values skipped by type), while comandoDatos and consultaDatos bind every value as it is. Results
 * come back as db::Recordset objects that callers close with CerrarRs. conectar must succeed
 * before any statement, because conexion() raises error 3704 while closed; Transaccion pairs
 * beginTrans with a rollback unless commit runs.
 */
#include "db/dao_conexion.h"

#include <QRegularExpression>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/conexion.h"
#include "db/migracion_esquema.h"
#include "db/recordset_interno.h"

namespace {

const QString kProveedorAce = QStringLiteral("Microsoft.ACE.OLEDB.12.0;JET OLEDB:Database Password=");
// Joined to the ACE provider text, and masked with asterisks before the provider is written to the
// console.
const QString kClaveBase = QStringLiteral("M4nz4n4sR0j4sAzu!");
const QString kProveedorJet = QStringLiteral("Microsoft.Jet.OLEDB.4.0");

// Any text holding "::" counts as named, so a plain value that contains "::" is split too.
bool esNombrado(const Variant& e) { return e.esTexto() && e.texto().contains(QLatin1String("::")); }

// "name::value[::ignored]" -> name and value.
db::Parametro partirNombrado(const QString& texto) {
  // Pieces past the second are dropped: "a::b::c" gives name a and value b.
  const QStringList partes = texto.split(QStringLiteral("::"));
  return {partes.value(0), Variant(partes.value(1))};
}

}  // namespace

DAO_Conexion::DAO_Conexion(Avisos& avisos, std::function<QString()> rutaPorDefecto)
    : avisos_(avisos), rutaPorDefecto_(std::move(rutaPorDefecto)) {}

DAO_Conexion::~DAO_Conexion() = default;

QString DAO_Conexion::dataFile() {
  // The callback is asked only while no path is set; an empty answer is stored as empty, so it is
  // asked again next time.
  if (ruta_.isEmpty() && rutaPorDefecto_) ruta_ = rutaPorDefecto_();
  return ruta_;
}

void DAO_Conexion::setDataFile(const QString& ruta) { ruta_ = ruta; }

void DAO_Conexion::conectar(bool soloLectura) {
  // Dropped first, so a failed open leaves conectado() false rather than keeping the previous
  // file.
  conexion_.reset();
  const QString ruta = dataFile();
  // The provider text is chosen as the point-of-sale program chooses it; the engine is
  // SQLite either way.
  proveedor_ = ruta.right(5).toUpper() == QLatin1String("ACCDB") ? kProveedorAce + kClaveBase : kProveedorJet;
  auto abierta = db::Conexion::abrir(dataFile(), soloLectura, tablasRequeridas_);
  // A reader beside a running agent changes nothing; the agent brings the indexes up to date.
  if (!soloLectura)
    for (const QString& aviso : db::actualizarEsquema(*abierta)) avisos_.escribirConsola(aviso);
  // Stored only after the schema update, so an error there also leaves the object disconnected.
  conexion_ = std::move(abierta);
  QString mostrado = proveedor_;
  mostrado.replace(kClaveBase, QStringLiteral("********"));
  avisos_.escribirConsola(QStringLiteral("Base de datos %1 abierta (proveedor %2, diario %3)")
                              .arg(ruta, mostrado, conexion_->modoDiario()));
}

void DAO_Conexion::desconectar() { conexion_.reset(); }

bool DAO_Conexion::conectado() const { return conexion_ != nullptr; }

QString DAO_Conexion::proveedor() const { return proveedor_; }

db::Conexion& DAO_Conexion::conexion() {
  if (!conexion_) errores::lanzar(3704, QStringLiteral("Operation is not allowed when the object is closed (no database connection)."));
  return *conexion_;
}

// The kinds of value comando binds; any other gets no parameter.
static bool ligablePorComando(const Variant& e) {
  switch (e.tipo()) {
    case TipoVariant::Texto:
    case TipoVariant::Doble:
    case TipoVariant::Simple:
    case TipoVariant::Entero:
    case TipoVariant::Largo:
    case TipoVariant::Booleano:
    case TipoVariant::Fecha: return true;
    default: return false;
  }
}

// Example: {"x", Null, 5} binds "x" to the first ? and 5 to the second, because the Null is
// dropped and takes no placeholder.
int DAO_Conexion::comando(const QString& sSql, const Parametros& parametros) {
  std::vector<db::Parametro> ps;
  ps.reserve(parametros.size());
  for (const Variant& e : parametros) {
    if (esNombrado(e)) {
      ps.push_back(partirNombrado(e.texto()));
      continue;
    }
    if (ligablePorComando(e)) ps.push_back({QString(), e});  // otherwise later values shift left
  }
  return conexion().ejecutar(sSql, ps);
}

namespace {

std::vector<db::Parametro> comoDatos(const Parametros& valores) {
  std::vector<db::Parametro> ps;
  ps.reserve(valores.size());
  for (const Variant& v : valores) ps.push_back({QString(), v});
  return ps;
}

}  // namespace

int DAO_Conexion::comandoDatos(const QString& sSql, const Parametros& valores) {
  return conexion().ejecutar(sSql, comoDatos(valores));
}

db::RecordsetPtr DAO_Conexion::consultaDatos(const QString& sSql, const Parametros& valores) {
  return db::recordsetDeConsulta(conexion().consultar(sSql, comoDatos(valores)));
}

db::RecordsetPtr DAO_Conexion::Query(const QString& sSql, const Parametros& parametros) {
  // An empty list is treated as one default Variant, so the Null check and the empty-text test
  // below always have a first value.
  const Parametros trabajo = parametros.empty() ? Parametros{Variant()} : parametros;
  if (trabajo.front().esNulo()) errores::lanzar(errores::kUsoInvalidoDeNull);
  std::vector<db::Parametro> ps;
  // When the first value converts to empty text, nothing is bound, not even later values.
  if (!vb::CStr(trabajo.front()).isEmpty()) {
    for (const Variant& e : trabajo) {
      if (esNombrado(e)) {
        db::Parametro p = partirNombrado(e.texto());
        // A named value that reads as a date is rebound as text in the vb::kFormatoFechaCorta
        // form, whatever form it was written in.
        if (auto f = vb::leerFecha(p.valor.texto())) p.valor = Variant(f->date().toString(QLatin1String(vb::kFormatoFechaCorta)));
        ps.push_back(p);
        continue;
      }
      switch (e.tipo()) {
        case TipoVariant::Texto:
        case TipoVariant::Doble:
        case TipoVariant::Entero:
        case TipoVariant::Largo:
        case TipoVariant::Booleano:
        case TipoVariant::Fecha: ps.push_back({QString(), e}); break;
        default: break;  // single, empty, null, currency, decimal: no parameter
      }
    }
  }
  return db::recordsetDeConsulta(conexion().consultar(sSql, ps));
}

// A bare table name, plain or in [ ] or ` ` and with an optional ";", opens the whole table. Any
// other text is run as a query, and its result is updatable only when it carries rowids
// (conRowid).
db::RecordsetPtr DAO_Conexion::QueryUpdate(const QString& sSql) {
  static const QRegularExpression soloTabla(QStringLiteral("^\\s*(?:\\[([^\\]]+)\\]|`([^`]+)`|([\\w$]+))\\s*;?\\s*$"));
  try {
    if (auto m = soloTabla.match(sSql); m.hasMatch()) {
      QString tabla = m.captured(1);
      if (tabla.isEmpty()) tabla = m.captured(2);
      if (tabla.isEmpty()) tabla = m.captured(3);
      return db::recordsetDeTabla(conexion(), tabla);
    }
    db::ResultadoConsulta r = conexion().consultar(sSql, {}, true);
    if (!r.conRowid) return db::recordsetDeConsulta(std::move(r));
    return db::recordsetActualizable(conexion(), std::move(r));
  } catch (const ErrorVB& e) {
    avisos_.mostrarMensaje(QStringLiteral("Error %1 (%2) in procedure QueryUpdate of Módulo de clase clsConnAdmin")
                               .arg(e.numero())
                               .arg(e.descripcion()));
    auto vacio = std::make_unique<db::Recordset>();
    avisos_.mostrarMensaje(QStringLiteral("Error %1 Error en la sintaxis generada").arg(e.numero()));
    return vacio;
  }
}

// Null, end of file or beginning of file all count as empty; an exception thrown by the result set
// also counts as empty instead of propagating.
bool DAO_Conexion::RsVacio(const db::Recordset* rs) {
  if (!rs) return true;
  try {
    return rs->eof() || rs->bof();
  } catch (const std::exception&) {
    return true;
  }
}

// Doubles each apostrophe so the value can sit inside a '...' literal; it does nothing else.
QString DAO_Conexion::ValidarSql(const Variant& sSql) {
  return vb::CStr(sSql).replace(QLatin1Char('\''), QLatin1String("''"));
}

void DAO_Conexion::CerrarRs(db::RecordsetPtr& rs) {
  // Raises error 91 on a null pointer; otherwise it closes the result set and nulls the caller's
  // pointer.
  if (!rs) errores::lanzar(91, QStringLiteral("Object variable or With block variable not set"));
  rs->close();
  rs.reset();
}

void DAO_Conexion::beginTrans() { conexion().empezar(); }
void DAO_Conexion::commitTrans() { conexion().confirmar(); }
void DAO_Conexion::rollbackTrans() { conexion().deshacer(); }

// Errors from the rollback are written to the console and not rethrown, since this runs in a
// destructor.
Transaccion::~Transaccion() {
  if (terminada_) return;
  try {
    dao_.rollbackTrans();
  } catch (const std::exception& e) {
    dao_.avisos().escribirConsola(QStringLiteral("No se pudo deshacer la transaccion: %1").arg(QString::fromUtf8(e.what())));
  }
}

void Transaccion::commit() {
  // A commit that fails leaves the work open: the destructor then rolls it back, so the
  // connection is never left inside a transaction nobody will finish.
  dao_.commitTrans();
  terminada_ = true;
}
