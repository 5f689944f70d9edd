// DAO_Conexion: the program's single gateway to the point-of-sale database. It opens the
// file, runs statements (comando), opens result sets (Query, QueryUpdate), and reads the
// site settings and the business date. The queue, apply, orders and inventory work of the
// program live in their own classes, which share this object.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/puertos.h"
#include "core/variant.h"
#include "db/recordset.h"

struct ValoresPrograma;

namespace db {
class Conexion;
}

// Zero-based list of values bound by position to the "?" of a statement. A text element
// "name::value" is a named text parameter.
using Parametros = std::vector<Variant>;

class DAO_Conexion {
 public:
  // rutaPorDefecto answers the database path while none is set (line 1 of Acceso).
  explicit DAO_Conexion(Avisos& avisos, std::function<QString()> rutaPorDefecto = {});
  ~DAO_Conexion();
  DAO_Conexion(const DAO_Conexion&) = delete;
  DAO_Conexion& operator=(const DAO_Conexion&) = delete;

  // Connection.
  QString dataFile();
  void setDataFile(const QString& ruta);
  // Opens dataFile. A path naming no file, or a file that is not a database (or lacks the
  // point-of-sale tables), raises an error naming the path and leaves the file untouched; no
  // empty database is ever created. soloLectura: nothing is written (status readers).
  void conectar(bool soloLectura = false);
  // Tables a file must have to be opened at all (checked before anything is written).
  void setTablasRequeridas(const QStringList& tablas) { tablasRequeridas_ = tablas; }
  // The tables without which a file is not a point-of-sale database for the agent.
  static QStringList tablasPuntoDeVenta() {
    return {QStringLiteral("XX0100"), QStringLiteral("COMUNICACIONES"), QStringLiteral("COMANDAS")};
  }
  void desconectar();
  bool conectado() const;
  QString proveedor() const;  // the provider text chosen from the file name
  db::Conexion& conexion();   // REQUIRES: conectado()

  // Statements as the point-of-sale program runs them: a text "name::value" is a named
  // parameter; comando leaves out values it cannot bind (Empty, Null, Currency, Decimal) and
  // Query binds nothing when the first value is empty text.
  int comando(const QString& sSql, const Parametros& parametros = {});
  db::RecordsetPtr Query(const QString& sSql, const Parametros& parametros = {});
  // Statements of our own and lookups of values that come from outside (the server, the
  // settings, the database): every value is bound as data, by position, with no rule on its
  // content (Empty and Null bind as Null).
  int comandoDatos(const QString& sSql, const Parametros& valores = {});
  db::RecordsetPtr consultaDatos(const QString& sSql, const Parametros& valores = {});
  // Never raises: shows the two messages and returns an unopened result set instead.
  db::RecordsetPtr QueryUpdate(const QString& sSql);
  static bool RsVacio(const db::Recordset* rs);
  static bool RsVacio(const db::RecordsetPtr& rs) { return RsVacio(rs.get()); }
  static QString ValidarSql(const Variant& sSql);
  static void CerrarRs(db::RecordsetPtr& rs);

  // Transactions (nestable; an inner one is a savepoint). Prefer the RAII Transaccion.
  void beginTrans();
  void commitTrans();
  void rollbackTrans();

  // Site settings and business date.
  QString getRegimen();
  bool getEsTerminalCliente();
  bool getEsServidor();
  QString getNombreCliente();
  QString getIpServidor();
  QString getCodigoCliente();  // first part of the site identifier
  QString getSyASys();
  QString getVariableEntorno(const QString& nombre);
  QString getFechaSys();      // "yyyy-MM-dd"
  QString getFechaSistema();  // the business date in the short date form
  static QString convertirFecha(QString& fecha, bool rev = false);

  Avisos& avisos() { return avisos_; }

 private:
  Avisos& avisos_;
  std::function<QString()> rutaPorDefecto_;
  QString ruta_;
  QString proveedor_;
  QStringList tablasRequeridas_;
  std::unique_ptr<db::Conexion> conexion_;
};

// Rolls back unless committed.
class Transaccion {
 public:
  explicit Transaccion(DAO_Conexion& dao) : dao_(dao) { dao_.beginTrans(); }
  ~Transaccion();
  void commit();
  Transaccion(const Transaccion&) = delete;
  Transaccion& operator=(const Transaccion&) = delete;

 private:
  DAO_Conexion& dao_;
  bool terminada_ = false;
};

// Loads digitosCodigoInv and bloquearRemisionRemota from the settings table.
void cargarVariablesEntorno(DAO_Conexion& dao, ValoresPrograma& valores);
