/*
 * Brings an open database in line with the schema script in three passes, each step under a
 * transaction. First, PRODUCTOS, RZS and COMANDAS are rebuilt when their columns differ in order
 * or declared type from what the script produces. That expected layout is read back from a scratch
 * in-memory database made by running the script. Next, script indexes missing from the file are
 * created, tolerating only those that name an absent column. Last, text-lookup indexes are dropped
 * and rebuilt wherever their stored SQL differs from the folded-key form sqlIndice builds.
 */
#include "db/migracion_esquema.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QStringList>
#include <memory>

#include "core/errores.h"
#include "db/crear_base.h"

#include "db/conexion.h"
#include "db/plegado.h"
#include "db/sqlite_propio.h"

namespace db {
namespace {

// One text-lookup index: its name, its table and its columns in key order.
struct IndiceTexto {
  const char* nombre;
  const char* tabla;
  std::vector<const char*> columnas;
};

// Every index that serves a comparison of text. Text columns are indexed folded; other
// columns as they are.
const std::vector<IndiceTexto>& indicesTexto() {
  // Entries whose table is absent or lacks one of the columns are skipped by actualizarEsquema
  // rather than failing.
  static const std::vector<IndiceTexto> indices = {
      {"XX0100_NOMBRE", "XX0100", {"NOMBRE"}},
      {"COMUNICACIONES_DESTINO", "COMUNICACIONES", {"Destino", "Tabla"}},
      {"COMUNICACIONES_CAMPO40", "COMUNICACIONES", {"Campo40"}},
      {"COMUNICACIONES_CAMPO1", "COMUNICACIONES", {"Campo1"}},
      {"COMANDAS_NOMBREPRODUCTO", "COMANDAS", {"nombreproducto"}},
      {"COMANDAS_IDMESA", "COMANDAS", {"idmesa", "estado"}},
      {"COMANDAS_TERCERO", "COMANDAS", {"Tercero", "estado"}},
      {"TERCEROS_TELEFONO1", "TERCEROS", {"Telefono1"}},
      {"TERCEROS_IDDOCUMENTO", "TERCEROS", {"IdDocumento"}},
      {"SUCYAGEN_CLIENTE", "SUCYAGEN", {"idCliente", "IdSyA"}},
      {"SUCYAGEN_TERCERO", "SUCYAGEN", {"Tercero"}},
      {"PSYAG_CODIGO", "PSYAG", {"CODIGO"}},
      {"PRODUCTOS_NOMBRE", "PRODUCTOS", {"NombreProducto"}},
      {"INSUMOS_CODIGO", "INSUMOS", {"Codigo"}},
      {"INSUMOS_NOMBRE", "INSUMOS", {"Nombre"}},
      {"RZS_PRODUCTO", "RZS", {"Producto"}},
      {"PREPARACIONES_CODIGO", "PREPARACIONES", {"Codigo"}},
      {"MOVINVHOY_NUMERORR", "MOVINVHOY", {"NumeroRR"}},
      {"MOVINV_NUMERORR", "MOVINV", {"NumeroRR"}},
      {"MOVINV_CODIGO", "MOVINV", {"Codigo", "Concepto", "Fecha"}},
      {"CXPG_TERCERO", "CXPG", {"Tercero"}},
  };
  return indices;
}

// Wraps a name in double quotes so SQL reads it as an identifier whatever its case.
QString citar(const QString& nombre) { return QLatin1Char('"') + nombre + QLatin1Char('"'); }

// The tables as the schema script makes them, read back from a scratch database in memory.
struct TablaEsperada {
  QString crear;                                      // CREATE TABLE statement
  std::vector<std::pair<QString, QString>> columnas;  // name, declared type, in order
  QStringList indices;                                // the script's CREATE INDEX statements
};

// Runs sql on m with valor bound to ?1 and returns every row as texts; a NULL column reads as an
// empty string.
std::vector<QStringList> filasMemoria(sqlite3* m, const char* sql, const QString& valor) {
  std::vector<QStringList> r;
  int rc = SQLITE_OK;
  const SentenciaSqlite sentencia = prepararSqlite(m, sql, &rc);
  sqlite3_stmt* s = sentencia.get();
  const QByteArray v = valor.toUtf8();
  sqlite3_bind_text(s, 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(s) == SQLITE_ROW) {
    QStringList f;
    for (int i = 0; i < sqlite3_column_count(s); ++i)
      f << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
    r.push_back(f);
  }
  return r;
}

// A scratch database in memory made by the schema script.
BaseSqlite guionEnMemoria() {
  int rc = SQLITE_OK;
  BaseSqlite m = abrirSqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &rc);
  // The script runs only if the open succeeded; either failure raises ErrorVB 1 with SQLite's
  // message.
  if (rc == SQLITE_OK) rc = sqlite3_exec(m.get(), guionEsquema().toUtf8().constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    throw ErrorVB(1, QStringLiteral("The database schema script does not run: %1").arg(QString::fromUtf8(sqlite3_errmsg(m.get()))));
  return m;
}

TablaEsperada tablaEsperada(const QString& nombre) {
  // Builds a fresh scratch database on each call, so the script runs once per table checked.
  const BaseSqlite m = guionEnMemoria();
  TablaEsperada t;
  // sql NOT NULL leaves out SQLite's automatic indexes, which have no statement to replay; COLLATE
  // NOCASE matches the table name in any case.
  for (const auto& f : filasMemoria(m.get(), "SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND sql NOT NULL", nombre)) {
    if (f[0] == QLatin1String("table")) t.crear = f[1];
    else if (f[0] == QLatin1String("index")) t.indices << f[1];
  }
  for (const auto& f : filasMemoria(m.get(), "SELECT name, type FROM pragma_table_info(?1)", nombre)) t.columnas.emplace_back(f[0], f[1]);
  return t;
}

// Rebuilds a table whose columns stand in another order, or with other declared types, than
// the schema gives: a new table in the schema's layout receives every row (columns the
// schema does not know are kept, after the others), then takes the old one's name, its
// auto-number counter and the script's indexes.
void reordenarTabla(Conexion& c, const QString& nombre) {
  const InfoTabla* actual = c.tabla(nombre);
  // A missing table is left alone.
  if (!actual) return;
  const TablaEsperada esperada = tablaEsperada(nombre);
  std::vector<std::pair<QString, QString>> comunes;
  QStringList extras;
  // comunes keeps the file's order of the known columns, and extras holds the names the script
  // lacks.
  for (const auto& col : actual->columnas) {
    bool conocida = false;
    for (const auto& [n, tipo] : esperada.columnas) conocida = conocida || n.compare(col.nombre, Qt::CaseInsensitive) == 0;
    if (conocida) comunes.emplace_back(col.nombre, col.tipoDeclarado);
    else extras << col.nombre;
  }
  // Extras alone don't force a rebuild: only the known columns' count, order and declared types
  // are compared, e.g. a file with (B, A) against a schema of (A, B) is rebuilt.
  bool igual = comunes.size() == esperada.columnas.size();
  for (size_t i = 0; igual && i < comunes.size(); ++i)
    igual = comunes[i].first.compare(esperada.columnas[i].first, Qt::CaseInsensitive) == 0 &&
            comunes[i].second.compare(esperada.columnas[i].second, Qt::CaseInsensitive) == 0;
  if (igual) return;

  const QString nueva = nombre + QStringLiteral("__nueva");
  QString crear = esperada.crear;
  static const QRegularExpression cabeza(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+\"?\\w+\"?"), QRegularExpression::CaseInsensitiveOption);
  // Only the head is swapped for the scratch name, e.g. CREATE TABLE PRODUCTOS becomes CREATE
  // TABLE "PRODUCTOS__nueva", leaving the column definitions as the script has them.
  crear.replace(cabeza, QStringLiteral("CREATE TABLE ") + citar(nueva));
  QStringList columnas;
  for (const auto& [n, tipo] : comunes) columnas << citar(n);
  std::vector<QString> pasos{crear};
  for (const QString& e : extras) {
    QString tipo;
    for (const auto& col : actual->columnas)
      if (col.nombre == e) tipo = col.tipoDeclarado;
    // Unknown columns are appended with their own declared types, after the schema's.
    pasos.push_back(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(citar(nueva), citar(e), tipo));
    columnas << citar(e);
  }
  const QString lista = columnas.join(QStringLiteral(", "));
  // The same column list on both sides copies by name, not position; schema columns the file lacks
  // take their defaults.
  pasos.push_back(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(citar(nueva), lista, citar(actual->nombre)));
  // The counter is read before the drop, since dropping a table removes its sqlite_sequence row.
  const auto secuencia = c.leerFilaNativa(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"),
                                          {ValorSql::texto(nombre)});
  pasos.push_back(QStringLiteral("DROP TABLE %1").arg(citar(actual->nombre)));
  pasos.push_back(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(citar(nueva), citar(nombre)));
  // Applied after the rename; max keeps the counter at least at its old value, so ids above the
  // highest copied row are not handed out again.
  if (!secuencia.empty() && secuencia[0].tipo == ValorSql::Entero)
    pasos.push_back(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, %1) WHERE name = %2")
                        .arg(secuencia[0].i)
                        .arg(QLatin1Char('\'') + nombre + QLatin1Char('\'')));
  // The script's indexes are recreated, as DROP TABLE removed the old ones with the table.
  for (const QString& ix : esperada.indices) pasos.push_back(ix);
  // The steps run within the caller's transaction, so one failing step undoes them all.
  for (const auto& p : pasos) c.ejecutarNativo(p, {});
  // Cached table info, actual included, is stale after the rebuild.
  c.invalidarEsquema();
}

// The script's other indexes (name, table, CREATE statement), read once from a scratch
// database in memory.
struct IndiceGuion {
  QString nombre, tabla, crear;
};
const std::vector<IndiceGuion>& indicesDelGuion() {
  // Built once on first use; the folded-key indexes are excluded because the last pass of
  // actualizarEsquema builds those.
  static const std::vector<IndiceGuion> indices = [] {
    std::vector<IndiceGuion> r;
    const BaseSqlite m = guionEnMemoria();
    for (const auto& f : filasMemoria(m.get(), "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql NOT NULL",
                                   QString())) {
      bool deTexto = false;
      for (const auto& ix : indicesTexto()) deTexto = deTexto || f[0].compare(QLatin1String(ix.nombre), Qt::CaseInsensitive) == 0;
      if (!deTexto) r.push_back({f[0], f[1], f[2]});
    }
    return r;
  }();
  return indices;
}

QString sqlIndice(const IndiceTexto& ix, const InfoTabla& tabla) {
  QStringList partes;
  for (const char* nombre : ix.columnas) {
    const InfoColumna* c = tabla.columna(QLatin1String(nombre));
    // A missing column gives an empty text, and the caller then skips the index.
    if (!c) return QString();
    const bool texto = c->clase == ClaseTipo::Texto || c->clase == ClaseTipo::TextoLargo;
    // Text columns are indexed on claveTextoSql, the same expression that lookups compare, and
    // other columns as they are.
    partes << (texto ? claveTextoSql(citar(c->nombre)) : citar(c->nombre));
  }
  return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(citar(QLatin1String(ix.nombre)), citar(tabla.nombre), partes.join(QStringLiteral(", ")));
}

}  // namespace

QStringList actualizarEsquema(Conexion& c) {
  QStringList avisos;
  // Row images are read by position: these tables must have the schema's column order.
  for (const char* tabla : {"PRODUCTOS", "RZS", "COMANDAS"}) {
    // Each table gets its own transaction; on failure it is rolled back, the cache reset and the
    // error passed on, while tables already done stay committed.
    c.empezar();
    try {
      reordenarTabla(c, QLatin1String(tabla));
      c.confirmar();
    } catch (...) {
      c.deshacer();
      c.invalidarEsquema();
      throw;
    }
  }
  // Indexes of the script that a database made before them lacks. One that names a column the
  // table does not have is left out: the lookups it serves still work, only slower.
  for (const auto& ix : indicesDelGuion()) {
    // A table the file lacks gets none of its indexes.
    if (!c.tabla(ix.tabla)) continue;
    const auto fila = c.leerFilaNativa(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"),
                                       {ValorSql::texto(ix.nombre)});
    // An index of that name that is already present is kept, whatever its definition.
    if (!fila.empty()) continue;
    c.empezar();
    try {
      c.ejecutarNativo(ix.crear, {});
      c.confirmar();
    } catch (const ErrorVB& e) {
      c.deshacer();
      if (!e.descripcion().contains(QLatin1String("no such column"))) throw;
      // Only a missing column is tolerated: it becomes a notice with the index, the file and the
      // message, and the loop goes on.
      avisos << QStringLiteral("Índice %1 no creado en %2: %3").arg(ix.nombre, c.ruta(), e.descripcion());
    }
  }
  std::vector<QString> pasos;
  for (const auto& ix : indicesTexto()) {
    const InfoTabla* tabla = c.tabla(QLatin1String(ix.tabla));
    if (!tabla) continue;
    const QString crear = sqlIndice(ix, *tabla);
    if (crear.isEmpty()) continue;
    const auto fila = c.leerFilaNativa(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"),
                                       {ValorSql::texto(QLatin1String(ix.nombre))});
    // An index whose stored statement is the identical text is up to date; any other, or none, is
    // dropped and created again.
    if (!fila.empty() && fila[0].tipo == ValorSql::Texto && fila[0].s == crear) continue;
    pasos.push_back(QStringLiteral("DROP INDEX IF EXISTS %1").arg(citar(QLatin1String(ix.nombre))));
    pasos.push_back(crear);
  }
  if (pasos.empty()) return avisos;
  // All text-index rebuilds share one transaction, so either all of them take effect or none does.
  c.empezar();
  try {
    for (const auto& p : pasos) c.ejecutarNativo(p, {});
    c.confirmar();
  } catch (...) {
    c.deshacer();
    c.invalidarEsquema();
    throw;
  }
  // Reached only after rebuilding indexes, so the cache sees the new ones.
  c.invalidarEsquema();
  return avisos;
}

}  // namespace db
