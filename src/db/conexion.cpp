/*
 * Wraps one SQLite handle: abrir and crear open it, and configurar checks and tunes the file
 * before anything else runs on it. Jet statements pass through preparar (translated and kept in a
 * least-recently-used cache keyed by text), enlazar (each parameter converted for the column it
 * feeds), and then ejecutar or consultar, whose rows leerResultado turns into Variants under a
 * DescripcionResultado kept per statement. Native SQL has its own cache, emptied whole when it
 * fills. Transactions nest by profundidad_: the outer one is BEGIN IMMEDIATE and the inner ones
 * are savepoints named t1, t2 and so on. Failures are raised as ErrorMotor or ErrorVB exceptions.
 */
#include "db/conexion.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/errores.h"
#include "db/clase_error.h"
#include "db/funciones_sql.h"

namespace db {
namespace {

// The limit for both caches: the Jet cache evicts its least recently used entry, while the native
// cache is cleared all at once when it is reached.
constexpr size_t kCapacidadCache = 256;
// Given to sqlite3_busy_timeout: a locked file is retried for up to five seconds before
// SQLITE_BUSY is returned.
constexpr int kEsperaOcupadoMs = 5000;
// Attribute words of ordinary fields: updatable, may be null (and fixed length for numbers).
constexpr int kAtributosTexto = 0x68;
constexpr int kAtributosFijo = 0x78;

// Read as UTF-8, the form SQLite stores: asking for UTF-16 would make it convert into a
// buffer of its own first, and Qt then copy that again.
QString textoColumna(sqlite3_stmt* s, int i) {
  // column_text is called before column_bytes, so the count is that of the UTF-8 just produced; a
  // NULL column gives a null pointer and zero bytes, and so an empty string.
  const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  const int bytes = sqlite3_column_bytes(s, i);
  return QString::fromUtf8(p, bytes);
}

// Follows the storage class of the value in the current row; a BLOB falls to the default and is
// read as text.
ValorSql valorColumna(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL: return ValorSql::nulo();
    case SQLITE_INTEGER: return ValorSql::entero(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT: return ValorSql::real(sqlite3_column_double(s, i));
    default: return ValorSql::texto(textoColumna(s, i));
  }
}

QString citar(const QString& nombre) { return QLatin1Char('"') + QString(nombre).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

}  // namespace

Conexion::Conexion(const QString& ruta) : ruta_(ruta) {}

Conexion::~Conexion() = default;

// The path is checked before SQLite sees it, so errors name the path and a directory is refused
// too. The unique_ptr owns the half-built connection, so a throw from configurar destroys it
// during unwinding.
std::unique_ptr<Conexion> Conexion::abrir(const QString& ruta, bool soloLectura, const QStringList& tablasRequeridas) {
  const QFileInfo info(ruta);
  if (ruta.isEmpty() || !info.exists() || !info.isFile())
    throw ErrorMotor(SQLITE_CANTOPEN, QStringLiteral("no such database file: %1").arg(ruta));
  // SQLite takes an empty file for an empty database and would write a header into it.
  if (info.size() == 0) throw ErrorMotor(SQLITE_NOTADB, QStringLiteral("file is empty, not a database: %1").arg(ruta));
  std::unique_ptr<Conexion> c(new Conexion(ruta));
  const QByteArray r = ruta.toUtf8();
  // NOMUTEX drops SQLite's locking inside the connection, so a connection must be used by one
  // thread at a time.
  const int modo = soloLectura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = SQLITE_OK;
  c->db_ = abrirSqlite(r, modo | SQLITE_OPEN_NOMUTEX, &rc);
  if (rc != SQLITE_OK)
    throw ErrorMotor(rc, QStringLiteral("cannot open database file %1: %2").arg(ruta, QString::fromUtf8(sqlite3_errstr(rc))));
  c->configurar(soloLectura, tablasRequeridas);
  return c;
}

std::unique_ptr<Conexion> Conexion::crear(const QString& ruta) {
  // Any existing path is refused, even an empty file, because SQLITE_OPEN_CREATE would otherwise
  // open it and write into it.
  if (QFileInfo::exists(ruta))
    throw ErrorMotor(SQLITE_CANTOPEN, QStringLiteral("the file %1 already exists; it is not overwritten").arg(ruta));
  std::unique_ptr<Conexion> c(new Conexion(ruta));
  const QByteArray r = ruta.toUtf8();
  int rc = SQLITE_OK;
  c->db_ = abrirSqlite(r, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &rc);
  if (rc != SQLITE_OK)
    throw ErrorMotor(rc, QStringLiteral("cannot create database file %1: %2").arg(ruta, QString::fromUtf8(sqlite3_errstr(rc))));
  // Runs with the defaults, read-write and with no required tables, so the new file is put in WAL
  // mode.
  c->configurar();
  return c;
}

void Conexion::configurar(bool soloLectura, const QStringList& tablasRequeridas) {
  // With extended codes off, every result code stays in the primary range that esErrorDeDatos,
  // motivoNoEscribible and fallar compare against.
  sqlite3_extended_result_codes(db_.get(), 0);
  sqlite3_busy_timeout(db_.get(), kEsperaOcupadoMs);
  // The first read of the file tells whether it is a database at all.
  char* mensaje = nullptr;
  const int rc = sqlite3_exec(db_.get(), "PRAGMA schema_version", nullptr, nullptr, &mensaje);
  if (rc != SQLITE_OK) {
    const QString detalle = mensaje ? QString::fromUtf8(mensaje) : QString::fromUtf8(sqlite3_errstr(rc));
    // The message is allocated by SQLite and must be freed with sqlite3_free once it has been
    // copied into detalle.
    sqlite3_free(mensaje);
    if (rc == SQLITE_NOTADB)
      throw ErrorMotor(rc, QStringLiteral("file is not a database: %1 (not a SQLite database file)").arg(ruta_));
    throw ErrorMotor(rc, QStringLiteral("cannot read database file %1: %2").arg(ruta_, detalle));
  }
  // Checked before anything is written: a file of another program keeps its journal mode.
  for (const QString& t : tablasRequeridas) {
    // Each name is looked up in sqlite_master as a table or view, ignoring case. A failed prepare
    // counts as absent, so the file is refused with NOTADB rather than with the engine's error.
    const QByteArray nombre = t.toUtf8();
    int rc = SQLITE_OK;
    const SentenciaSqlite s =
        prepararSqlite(db_.get(), "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE", &rc);
    bool hay = false;
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(s.get(), 1, nombre.constData(), -1, SQLITE_TRANSIENT);
      hay = sqlite3_step(s.get()) == SQLITE_ROW;
    }
    if (!hay)
      throw ErrorMotor(SQLITE_NOTADB,
                    QStringLiteral("the database %1 has no table %2: not a point-of-sale database").arg(ruta_, t));
  }
  // Only writers set WAL and FULL; a read-only connection leaves the file's journal mode as it
  // found it.
  if (!soloLectura) {
    ejecutarSimple("PRAGMA journal_mode=WAL");
    ejecutarSimple("PRAGMA synchronous=FULL");
  }
  // The functions that translated statements call are registered last; a failure goes through
  // fallar, so the message is the engine's own.
  if (const int r = registrarFuncionesJet(db_.get()); r != SQLITE_OK) fallar(r, QStringLiteral("(registering SQL functions)"));
}

QString Conexion::modoDiario() {
  // The statement comes from the native cache and is reset after one step so it holds no read; an
  // empty string results when no row is returned.
  sqlite3_stmt* s = prepararNativa(QStringLiteral("PRAGMA journal_mode"));
  QString modo;
  if (sqlite3_step(s) == SQLITE_ROW) modo = textoColumna(s, 0);
  sqlite3_reset(s);
  return modo;
}

void Conexion::ejecutarSimple(const char* sql) {
  char* mensaje = nullptr;
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &mensaje);
  if (rc != SQLITE_OK) {
    const QString detalle = mensaje ? QString::fromUtf8(mensaje) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(mensaje);
    throw ErrorMotor(rc, QStringLiteral("%1 [SQL: %2] (%3)").arg(detalle, QString::fromUtf8(sql), ruta_));
  }
}

// Transaction statements go through prepared, cached handles. SQLITE_ROW also counts as success,
// and the reset afterwards leaves the statement holding no lock.
void Conexion::ejecutarControl(const QString& sql) {
  sqlite3_stmt* s = prepararNativa(sql);
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    const QString detalle = QString::fromUtf8(sqlite3_errmsg(db_.get()));
    sqlite3_reset(s);
    throw ErrorMotor(rc, QStringLiteral("%1 [SQL: %2] (%3)").arg(detalle, sql, ruta_));
  }
  sqlite3_reset(s);
}

void Conexion::fallar(int rc, const QString& sql) const {
  QString mensaje = QString::fromUtf8(sqlite3_errmsg(db_.get()));
  // The mask keeps the low byte, where a primary code sits: 1555 (0x613) becomes 19.
  int numero = rc & 0xff;
  // Errors raised by our SQL functions carry their own number: "[[n]] description".
  static const QRegularExpression propio(QStringLiteral("^\\[\\[(-?[0-9]+)\\]\\] (.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
  // A function error such as "[[13]] Type mismatch" becomes ErrorVB(13, "Type mismatch [SQL:
  // ...]"), not an ErrorMotor, so motivoNoEscribible ignores it.
  if (auto m = propio.match(mensaje); m.hasMatch())
    throw ErrorVB(m.captured(1).toInt(), QStringLiteral("%1 [SQL: %2]").arg(m.captured(2), sql));
  throw ErrorMotor(numero, QStringLiteral("%1 [SQL: %2]").arg(mensaje, sql));
}

// The LRU list holds the cache keys and each Preparada holds an iterator into it, so the two are
// cleared together. Result sets that hold a DescripcionPtr keep their own shared copy.
void Conexion::vaciarCache() {
  cache_.clear();
  usoReciente_.clear();
  cacheNativa_.clear();
  descripcionesNativas_.clear();
}

void Conexion::invalidarEsquema() {
  vaciarCache();
  tablas_.clear();
}

const InfoTabla* Conexion::tabla(const QString& nombre) {
  // The key is lower-cased, so Clientes and CLIENTES share one entry. A missing table is stored as
  // null as well, so repeated misses cost no query.
  const QString clave = nombre.toLower();
  if (auto it = tablas_.find(clave); it != tablas_.end()) return it->second.get();
  std::unique_ptr<InfoTabla> info;
  int rc = SQLITE_OK;
  const SentenciaSqlite sentencia = prepararSqlite(db_.get(), QStringLiteral("PRAGMA table_info(%1)").arg(citar(nombre)).toUtf8(), &rc);
  if (rc == SQLITE_OK) {
    sqlite3_stmt* s = sentencia.get();
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (!info) {
        info = std::make_unique<InfoTabla>();
        info->nombre = nombre;
      }
      InfoColumna c;
      c.nombre = textoColumna(s, 1);
      c.tipoDeclarado = textoColumna(s, 2);
      c.clase = clasificarTipo(c.tipoDeclarado, &c.longitud);
      info->columnas.push_back(c);
    }
  }
  if (info) {
    // The auto-number key: an INTEGER PRIMARY KEY declared AUTOINCREMENT.
    const QByteArray t = nombre.toUtf8();
    for (auto& c : info->columnas) {
      const char* tipo = nullptr;
      const char* secuencia = nullptr;
      int noNulo = 0, clave = 0, auto_ = 0;
      const QByteArray col = c.nombre.toUtf8();
      // Only the AUTOINCREMENT flag is used; if the call fails, autonumerico stays false.
      if (sqlite3_table_column_metadata(db_.get(), nullptr, t.constData(), col.constData(), &tipo, &secuencia, &noNulo, &clave, &auto_) ==
          SQLITE_OK)
        c.autonumerico = auto_ != 0;
    }
  }
  // The pointer is taken before the move. The map owns the InfoTabla until invalidarEsquema runs,
  // so callers must not keep it across schema changes.
  const InfoTabla* r = info.get();
  tablas_[clave] = std::move(info);
  return r;
}

Conexion::Preparada& Conexion::preparar(const QString& sqlJet, bool actualizable) {
  // A leading \x01 keeps the updatable translation, which also reads the rowid, apart from the
  // plain one, so "SELECT * FROM t" can be cached once in each form.
  const QString clave = actualizable ? QLatin1String("\x01") + sqlJet : sqlJet;
  if (auto it = cache_.find(clave); it != cache_.end()) {
    // On a hit, the key moves to the front of the use list; splice keeps the stored iterator
    // valid.
    usoReciente_.splice(usoReciente_.begin(), usoReciente_, it->second->uso);
    return *it->second;
  }
  auto p = std::make_unique<Preparada>();
  // The translator receives tabla() so it can type placeholders by the columns they feed.
  // plegarTextos_ is read here, which is why it must be set before any statement is prepared.
  p->jet = traducirJet(sqlJet, [this](const QString& n) { return tabla(n); }, actualizable, plegarTextos_);
  int rc = SQLITE_OK;
  p->stmt = prepararSqlite(db_.get(), p->jet.sql.toUtf8(), &rc);
  // fallar throws, so a statement that fails to prepare is never cached.
  if (rc != SQLITE_OK) fallar(rc, sqlJet);
  // The back of the list is the least recently used key. Erasing it destroys that Preparada and
  // its statement, so any reference returned earlier for that entry is no longer valid.
  if (cache_.size() >= kCapacidadCache) {
    const QString viejo = usoReciente_.back();
    usoReciente_.pop_back();
    cache_.erase(viejo);
  }
  usoReciente_.push_front(clave);
  p->uso = usoReciente_.begin();
  auto& r = *p;
  cache_[clave] = std::move(p);
  return r;
}

sqlite3_stmt* Conexion::prepararNativa(const QString& sql) {
  // Keyed by the exact text, with no use order. At the limit everything is dropped, together with
  // the descriptions keyed by those statement pointers, which would otherwise outlive their
  // statements.
  if (auto it = cacheNativa_.find(sql); it != cacheNativa_.end()) return it->second.get();
  int rc = SQLITE_OK;
  SentenciaSqlite s = prepararSqlite(db_.get(), sql.toUtf8(), &rc);
  if (rc != SQLITE_OK) fallar(rc, sql);
  if (cacheNativa_.size() >= kCapacidadCache) {
    descripcionesNativas_.clear();
    cacheNativa_.clear();
  }
  return (cacheNativa_[sql] = std::move(s)).get();
}

void Conexion::enlazarValor(sqlite3_stmt* stmt, int indice, const ValorSql& v, QByteArray* buffer) {
  int rc = SQLITE_OK;
  switch (v.tipo) {
    case ValorSql::Nulo: rc = sqlite3_bind_null(stmt, indice); break;
    case ValorSql::Entero: rc = sqlite3_bind_int64(stmt, indice, v.i); break;
    case ValorSql::Real: rc = sqlite3_bind_double(stmt, indice, v.d); break;
    case ValorSql::Texto:
      // Empty text is bound as a static "", so it stays a zero-length text and is not NULL.
      if (v.s.isEmpty()) {
        rc = sqlite3_bind_text(stmt, indice, "", 0, SQLITE_STATIC);
      } else if (buffer) {
        // The caller keeps the UTF-8 alive until the statement is reset: no copy by SQLite.
        *buffer = v.s.toUtf8();
        rc = sqlite3_bind_text(stmt, indice, buffer->constData(), static_cast<int>(buffer->size()), SQLITE_STATIC);
      } else {
        const QByteArray u = v.s.toUtf8();
        // Without a caller buffer, SQLITE_TRANSIENT makes SQLite copy the bytes before u is
        // destroyed.
        rc = sqlite3_bind_text(stmt, indice, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      }
      break;
  }
  // Bind failures, such as an index out of range, are raised with the statement's own SQL text.
  if (rc != SQLITE_OK) fallar(rc, QString::fromUtf8(sqlite3_sql(stmt)));
}

// A named value goes to the placeholder whose name matches, ignoring case; any other value takes
// the slot of its position in the list, because siguiente advances for every value. Example:
// placeholders [:a, :b] and values (a=5, 7): 5 goes to slot 0 and 7 to slot 1.
void Conexion::enlazar(Preparada& p, const std::vector<Parametro>& parametros) {
  // The reset comes first because a statement left partway through from an earlier use cannot take
  // new bindings.
  sqlite3_reset(p.stmt.get());
  const auto& nombres = p.jet.nombresParametro;
  const int n = static_cast<int>(nombres.size());
  std::vector<char> lleno(n, 0);
  // The text buffers grow and are never shrunk; each holds the UTF-8 bound with SQLITE_STATIC
  // until the next call to enlazar.
  if (static_cast<int>(p.textos.size()) < n) p.textos.resize(n);
  int siguiente = 0;
  for (const auto& par : parametros) {
    int slot = -1;
    if (!par.nombre.isEmpty())
      for (int k = 0; k < n; ++k)
        if (nombres[k].compare(par.nombre, Qt::CaseInsensitive) == 0) slot = k;
    if (slot < 0) slot = siguiente;
    ++siguiente;
    if (slot >= n)
      throw ErrorVB(kErrorSobranParametros,
                    QStringLiteral("More parameter values (%1) than placeholders (%2) [SQL: %3]").arg(parametros.size()).arg(n).arg(p.jet.sql));
    const DestinoParametro& d = p.jet.destinos[slot];
    ValorSql v;
    // Where the translator knows the placeholder's column, a value that is written converts to
    // that column's class and length, and a compared value converts for comparison; otherwise the
    // Variant's own type decides.
    if (!d.conocido) v = valorSqlDe(par.valor);
    else if (d.escritura) v = convertirParaColumna(par.valor, d.clase, d.longitud, d.columna);
    else v = convertirParaComparar(par.valor, d.clase);
    enlazarValor(p.stmt.get(), slot + 1, v, &p.textos[slot]);
    lleno[slot] = 1;
  }
  // Every placeholder needs a value, so none is ever left NULL by default.
  for (int k = 0; k < n; ++k)
    if (!lleno[k])
      throw ErrorVB(kErrorFaltaParametro, QStringLiteral("No value given for one or more required parameters "
                                                         "(placeholder %1 of %2) [SQL: %3]")
                                              .arg(k + 1)
                                              .arg(n)
                                              .arg(p.jet.sql));
}

int Conexion::ejecutar(const QString& sqlJet, const std::vector<Parametro>& parametros) {
  exigirTransaccionViva(sqlJet);
  Preparada& p = preparar(sqlJet, false);
  // The SentenciaJet is copied first because invalidarEsquema destroys the Preparada that p refers
  // to; the statement then runs as a script.
  if (p.jet.cambiaEsquema) {
    // Schema statements are not kept: they change what every cached statement means.
    const SentenciaJet jet = p.jet;
    invalidarEsquema();
    ejecutarGuion(jet.sql);
    return 0;
  }
  enlazar(p, parametros);
  int rc;
  // Any rows are stepped through and discarded so that the whole statement runs.
  while ((rc = sqlite3_step(p.stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    sqlite3_reset(p.stmt.get());
    fallar(rc, sqlJet);
  }
  // Read-only statements report 0, because sqlite3_changes would still hold the count of the last
  // write.
  const bool soloLectura = sqlite3_stmt_readonly(p.stmt.get());
  sqlite3_reset(p.stmt.get());
  sqlite3_clear_bindings(p.stmt.get());
  return soloLectura ? 0 : sqlite3_changes(db_.get());
}

ResultadoConsulta Conexion::consultar(const QString& sqlJet, const std::vector<Parametro>& parametros, bool actualizable) {
  Preparada& p = preparar(sqlJet, actualizable);
  enlazar(p, parametros);
  // The description is kept in the Preparada; leerResultado rebuilds it when SQLite has
  // re-prepared the statement.
  ResultadoConsulta r = leerResultado(p.stmt.get(), &p.jet, true, sqlJet, p.descripcion);
  sqlite3_clear_bindings(p.stmt.get());
  return r;
}

ResultadoConsulta Conexion::leerTabla(const QString& nombre, bool soloColumnas) {
  if (!tabla(nombre)) throw ErrorVB(SQLITE_ERROR, QStringLiteral("no such table: %1").arg(nombre));
  // The rowid comes first under kColumnaRowid, so leerResultado skips column 0 and keeps it in
  // rowids; this jet only marks the base table and the rowid.
  const QString sql = QStringLiteral("SELECT rowid AS %1, * FROM %2").arg(QLatin1String(kColumnaRowid), citar(nombre));
  sqlite3_stmt* s = prepararNativa(sql);
  SentenciaJet jet;
  jet.tablaBase = nombre;
  jet.conRowid = true;
  // operator[] creates the description entry on first use; it lives as long as s stays in the
  // native cache.
  return leerResultado(s, &jet, !soloColumnas, sql, descripcionesNativas_[s]);
}

DescripcionPtr Conexion::describir(sqlite3_stmt* stmt, const SentenciaJet* jet) {
  auto d = std::make_shared<DescripcionResultado>();
  // The re-prepare count is saved so that leerResultado can tell when this description has gone
  // stale.
  d->repreparaciones = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  const bool conRowid = jet && jet->conRowid;
  const int n = sqlite3_column_count(stmt);
  const int primera = conRowid ? 1 : 0;
  QStringList nombres;
  for (int i = primera; i < n; ++i) {
    DescripcionCampo c;
    c.nombre = QString::fromUtf8(sqlite3_column_name(stmt, i));
    const char* tablaCol = sqlite3_column_table_name(stmt, i);
    const char* origen = sqlite3_column_origin_name(stmt, i);
    ClaseTipo clase = ClaseTipo::Desconocido;
    int longitud = 0;
    // A column with no declared type, such as an expression, stays Desconocido with a length of 0.
    if (const char* decl = sqlite3_column_decltype(stmt, i)) clase = clasificarTipo(QString::fromUtf8(decl), &longitud);
    c.atributos = kAtributosTexto;
    // Only columns read directly from a table have origin names. Their name is replaced by the one
    // InfoColumna holds, and AUTOINCREMENT keys get the auto-number attributes.
    if (tablaCol && origen) {
      c.tablaBase = QString::fromUtf8(tablaCol);
      c.columnaBase = QString::fromUtf8(origen);
      if (const InfoTabla* ti = tabla(c.tablaBase))
        if (const InfoColumna* ic = ti->columna(c.columnaBase)) {
          if (ic->autonumerico) c.atributos = kAtributosAutonumerico;
          c.columnaBase = ic->nombre;
        }
    }
    // Any class other than text, including Desconocido, gets the fixed-length attributes; text
    // columns and auto-number keys keep theirs.
    if (clase != ClaseTipo::Texto && clase != ClaseTipo::TextoLargo && c.atributos != kAtributosAutonumerico)
      c.atributos = kAtributosFijo;
    c.tipo = tipoAdo(clase);
    nombres.append(c.nombre.toLower());
    d->campos.push_back(c);
    d->clases.push_back(clase);
    d->longitudes.push_back(longitud);
  }
  // Access names the columns of a join that share a name "alias.column".
  if (jet && jet->tablaBase.isEmpty()) {
    for (size_t i = 0; i < d->campos.size(); ++i) {
      if (nombres.count(nombres[static_cast<int>(i)]) < 2 || d->campos[i].tablaBase.isEmpty()) continue;
      QString calificador = d->campos[i].tablaBase;
      for (const auto& [alias, t] : jet->alias)
        if (t.compare(d->campos[i].tablaBase, Qt::CaseInsensitive) == 0 && alias != t.toLower()) calificador = alias;
      d->campos[i].nombre = calificador + QLatin1Char('.') + d->campos[i].nombre;
    }
  }
  return d;
}

ResultadoConsulta Conexion::leerResultado(sqlite3_stmt* stmt, const SentenciaJet* jet, bool filas, const QString& sqlTexto,
                                          DescripcionPtr& descripcion) {
  ResultadoConsulta r;
  r.conRowid = jet && jet->conRowid;
  r.tablaBase = jet ? jet->tablaBase : QString();
  // The description is rebuilt when it is missing or when SQLite's re-prepare counter has moved
  // since it was made.
  if (!descripcion || descripcion->repreparaciones != sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0))
    descripcion = describir(stmt, jet);
  r.descripcion = descripcion;
  // With a rowid, engine column i+1 feeds field i, so field indexes match the description.
  const int primera = r.conRowid ? 1 : 0;
  if (filas) {
    int rc;
    const auto& clases = descripcion->clases;
    const int columnas = static_cast<int>(clases.size());
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<Variant> fila;
      fila.reserve(columnas);
      for (int i = 0; i < columnas; ++i) fila.push_back(variantDe(valorColumna(stmt, i + primera), clases[i]));
      r.filas.push_back(std::move(fila));
      if (r.conRowid) r.rowids.push_back(sqlite3_column_int64(stmt, 0));
    }
    // An error partway through the read discards the rows read so far.
    if (rc != SQLITE_DONE) {
      sqlite3_reset(stmt);
      fallar(rc, sqlTexto);
    }
  }
  // The reset ends the read so the statement holds no lock; with filas false nothing is stepped,
  // and only the description is produced.
  sqlite3_reset(stmt);
  return r;
}

int Conexion::ejecutarNativo(const QString& sql, const std::vector<ValorSql>& valores) {
  exigirTransaccionViva(sql);
  sqlite3_stmt* s = prepararNativa(sql);
  sqlite3_reset(s);
  // Positional only: value i binds to placeholder i+1, with no conversion and no buffer, so SQLite
  // copies the texts.
  for (size_t i = 0; i < valores.size(); ++i) enlazarValor(s, static_cast<int>(i + 1), valores[i]);
  const int rc = sqlite3_step(s);
  // The reset and clear come before rc is checked, so a failed statement is left reusable and
  // holds no values.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) fallar(rc, sql);
  return sqlite3_changes(db_.get());
}

std::vector<ValorSql> Conexion::leerFilaNativa(const QString& sql, const std::vector<ValorSql>& valores) {
  sqlite3_stmt* s = prepararNativa(sql);
  sqlite3_reset(s);
  for (size_t i = 0; i < valores.size(); ++i) enlazarValor(s, static_cast<int>(i + 1), valores[i]);
  std::vector<ValorSql> r;
  const int rc = sqlite3_step(s);
  // Only the first row is read; when there is no row, the vector comes back empty.
  if (rc == SQLITE_ROW) {
    const int n = sqlite3_column_count(s);
    for (int i = 0; i < n; ++i) r.push_back(valorColumna(s, i));
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) fallar(rc, sql);
  return r;
}

int64_t Conexion::ultimoRowid() const { return sqlite3_last_insert_rowid(db_.get()); }

void Conexion::ejecutarGuion(const QString& sql) {
  const QByteArray b = sql.toUtf8();
  char* mensaje = nullptr;
  // sqlite3_exec runs each statement in turn and stops at the first error. The caches are cleared
  // either way, since earlier statements may already have changed the schema.
  const int rc = sqlite3_exec(db_.get(), b.constData(), nullptr, nullptr, &mensaje);
  invalidarEsquema();
  if (rc != SQLITE_OK) {
    const QString detalle = mensaje ? QString::fromUtf8(mensaje) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(mensaje);
    // Only the first 2000 characters of the script are put in the message.
    throw ErrorMotor(rc, QStringLiteral("%1 [SQL: %2]").arg(detalle, sql.left(2000)));
  }
}

void Conexion::exigirTransaccionViva(const QString& sql) const {
  // The engine rolled the open transaction back after an error: a write now would be
  // committed on its own, outside the work it belongs to, and survive that work's rollback.
  if (profundidad_ > 0 && sqlite3_get_autocommit(db_.get()))
    throw ErrorVB(SQLITE_ABORT, QStringLiteral("the transaction was rolled back by the database after an error; "
                                               "nothing more is written until it ends [SQL: %1]")
                                    .arg(sql));
}

void Conexion::empezar() {
  // At depth 0 SQLite must be in autocommit; otherwise a transaction was begun outside this
  // counter, and a BEGIN would fail.
  if (profundidad_ == 0 && !sqlite3_get_autocommit(db_.get()))
    throw ErrorVB(SQLITE_ERROR, QStringLiteral("a transaction is already open outside this connection's control"));
  // Statements prepared once: a batch of records runs thousands of them.
  if (profundidad_ == 0) ejecutarControl(QStringLiteral("BEGIN IMMEDIATE"));
  else ejecutarControl(QStringLiteral("SAVEPOINT t%1").arg(profundidad_));
  // The depth rises only after the statement succeeds. Three calls issue BEGIN IMMEDIATE,
  // SAVEPOINT t1 and SAVEPOINT t2 and leave the depth at 3. IMMEDIATE takes the write lock at
  // once, so a busy file fails here, after the busy timeout.
  ++profundidad_;
}

void Conexion::confirmar() {
  if (profundidad_ == 0) throw ErrorVB(SQLITE_ERROR, QStringLiteral("commit without an open transaction"));
  // If SQLite has already rolled back, nothing is committed: the depth resets to 0 and the caller
  // gets SQLITE_ABORT.
  if (sqlite3_get_autocommit(db_.get())) {
    profundidad_ = 0;
    throw ErrorVB(SQLITE_ABORT, QStringLiteral("the transaction was rolled back by the database after an error; nothing was committed"));
  }
  // Depth 1 commits the outer transaction. Deeper levels release the savepoint opened at the level
  // below: at depth 3 that is RELEASE t2, which keeps its changes in the enclosing level.
  if (profundidad_ == 1) {
    ejecutarControl(QStringLiteral("COMMIT"));
  } else {
    ejecutarControl(QStringLiteral("RELEASE t%1").arg(profundidad_ - 1));
  }
  --profundidad_;
}

void Conexion::deshacer() {
  if (profundidad_ == 0) throw ErrorVB(SQLITE_ERROR, QStringLiteral("rollback without an open transaction"));
  // The depth drops first so that it names the savepoint to undo: at depth 3, t2 is rolled back to
  // and then released.
  --profundidad_;
  if (sqlite3_get_autocommit(db_.get())) {
    profundidad_ = 0;  // the database already rolled the whole transaction back
    return;
  }
  if (profundidad_ == 0) {
    ejecutarControl(QStringLiteral("ROLLBACK"));
  } else {
    ejecutarControl(QStringLiteral("ROLLBACK TO t%1").arg(profundidad_));
    // ROLLBACK TO leaves the savepoint open; RELEASE removes it, so the next empezar at this depth
    // can reuse the name.
    ejecutarControl(QStringLiteral("RELEASE t%1").arg(profundidad_));
  }
}

}  // namespace db
