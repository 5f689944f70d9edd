// The SQLite connection under DAO_Conexion: opens an existing database file (never creates
// one by accident), in WAL mode with a busy timeout and synchronous=FULL; runs Access (Jet)
// statements through the dialect translator with positional and named parameters, each
// value converted to the type of the column it feeds; keeps prepared statements cached by
// their text; describes result columns with their declared types; nests transactions as
// savepoints. Every failure raises ErrorVB with SQLite's result code and message (and the
// statement text, for diagnosis).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/variant.h"
#include "db/dialecto_jet.h"
#include "db/recordset.h"
#include "db/sqlite_propio.h"
#include "db/tipos_columna.h"

namespace db {

// One value for a statement: bound by name to ":name" when the statement has that
// placeholder, otherwise to the next placeholder in order.
struct Parametro {
  QString nombre;
  Variant valor;
};

// The columns of a statement's result: described once per prepared statement (again only
// when SQLite re-prepares it after a change of schema) and shared by the result sets it
// produces, which also keep here the statements that save their rows.
struct DescripcionResultado {
  std::vector<DescripcionCampo> campos;
  std::vector<ClaseTipo> clases;
  std::vector<int> longitudes;
  int repreparaciones = 0;  // SQLite's count of automatic re-preparations when described
  mutable QString tablaGuardada;  // the table the two maps below write
  mutable std::unordered_map<std::vector<bool>, QString> inserciones;  // by the columns written
  mutable std::unordered_map<std::vector<bool>, QString> actualizaciones;
  mutable QString relecturaTabla;
  mutable QString relectura;
  // Column index by the name as a caller wrote it (-1: none), filled as names are asked for:
  // handlers read the same few names from every row.
  mutable std::unordered_map<QString, int> indicesPorNombre;
};
using DescripcionPtr = std::shared_ptr<const DescripcionResultado>;

struct ResultadoConsulta {
  DescripcionPtr descripcion;
  std::vector<std::vector<Variant>> filas;
  std::vector<int64_t> rowids;  // when the statement read the base table's rowid
  QString tablaBase;            // the one table the rows come from; empty for joins
  bool conRowid = false;
};

class Conexion {
 public:
  // Opens an existing database. A missing file raises SQLite's CANTOPEN (14) and a file that
  // is not a SQLite database NOTADB (26), both naming the path.
  // An empty file, or one that lacks any of tablasRequeridas, is refused (error NOTADB) and
  // left exactly as it was. soloLectura: nothing is ever written, not even the journal mode
  // (for readers beside a running agent).
  static std::unique_ptr<Conexion> abrir(const QString& ruta, bool soloLectura = false,
                                         const QStringList& tablasRequeridas = {});
  // Creates a new database file. REQUIRES: no file exists at ruta (else error).
  static std::unique_ptr<Conexion> crear(const QString& ruta);
  ~Conexion();
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;

  const QString& ruta() const { return ruta_; }
  QString modoDiario();  // the journal mode in effect ("wal")

  // A Jet statement that returns no rows; answers the number of rows it changed.
  int ejecutar(const QString& sqlJet, const std::vector<Parametro>& parametros);
  // A Jet SELECT; all rows are read. actualizable: also read the base table's rowid.
  ResultadoConsulta consultar(const QString& sqlJet, const std::vector<Parametro>& parametros, bool actualizable = false);
  // Every row of a table with its rowid (soloColumnas: the column descriptions alone).
  ResultadoConsulta leerTabla(const QString& tabla, bool soloColumnas);
  // Native SQLite statements with values already converted (updatable result sets).
  int ejecutarNativo(const QString& sql, const std::vector<ValorSql>& valores);
  std::vector<ValorSql> leerFilaNativa(const QString& sql, const std::vector<ValorSql>& valores);
  int64_t ultimoRowid() const;
  // Several native statements separated by semicolons (the schema script).
  void ejecutarGuion(const QString& sql);

  // Text comparisons as Access makes them (the default), or by the columns' collation for a
  // database whose texts are identifiers (the hub's). REQUIRES: no statement run yet.
  void setPlegarTextos(bool plegar) { plegarTextos_ = plegar; }

  // Declared columns of a table, cached; nullptr when there is no such table or view.
  const InfoTabla* tabla(const QString& nombre);
  void invalidarEsquema();

  // Transactions: the outer one is BEGIN IMMEDIATE ... COMMIT, inner ones are savepoints.
  void empezar();
  void confirmar();
  void deshacer();
  int profundidad() const { return profundidad_; }

  // Expires when the connection closes; result sets hold it to know.
  std::weak_ptr<int> testigo() const { return vivo_; }
  int sentenciasEnCache() const { return static_cast<int>(cache_.size()); }

 private:
  struct Preparada {
    SentenciaJet jet;
    SentenciaSqlite stmt;
    std::list<QString>::iterator uso;
    std::vector<QByteArray> textos;  // UTF-8 of bound texts, alive until the statement is reset
    DescripcionPtr descripcion;
  };

  explicit Conexion(const QString& ruta);
  void configurar(bool soloLectura = false, const QStringList& tablasRequeridas = {});
  Preparada& preparar(const QString& sqlJet, bool actualizable);
  sqlite3_stmt* prepararNativa(const QString& sql);
  void enlazar(Preparada& p, const std::vector<Parametro>& parametros);
  void exigirTransaccionViva(const QString& sql) const;
  void enlazarValor(sqlite3_stmt* stmt, int indice, const ValorSql& v, QByteArray* buffer = nullptr);
  ResultadoConsulta leerResultado(sqlite3_stmt* stmt, const SentenciaJet* jet, bool filas, const QString& sqlTexto,
                                  DescripcionPtr& descripcion);
  DescripcionPtr describir(sqlite3_stmt* stmt, const SentenciaJet* jet);
  void ejecutarSimple(const char* sql);
  void ejecutarControl(const QString& sql);
  [[noreturn]] void fallar(int rc, const QString& sql) const;
  void vaciarCache();

  QString ruta_;
  BaseSqlite db_;  // declared first: closed after every statement below is finalized
  int profundidad_ = 0;
  bool plegarTextos_ = true;
  std::shared_ptr<int> vivo_ = std::make_shared<int>(0);
  std::list<QString> usoReciente_;
  std::unordered_map<QString, std::unique_ptr<Preparada>> cache_;
  std::unordered_map<QString, SentenciaSqlite> cacheNativa_;
  std::unordered_map<sqlite3_stmt*, DescripcionPtr> descripcionesNativas_;
  std::unordered_map<QString, std::unique_ptr<InfoTabla>> tablas_;  // key: lower-case name; null = absent
};

}  // namespace db
