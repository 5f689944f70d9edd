// EstadoSincronizador: small named values the agent keeps across passes and restarts (such as
// the current customer of the delivery orders), in the table ESTADO_SINCRONIZADOR of the
// shared database. A value written inside a transaction is undone with it.
#pragma once

#include <QString>

class DAO_Conexion;

// Whether the database has a table of that name (SQLite's own catalogue, any case).
bool existeTabla(DAO_Conexion& dao, const QString& nombre);
// Runs the CREATE TABLE statement ddl when the table is missing: the agent's own tables are
// added to a database made before they existed.
void crearTablaSiFalta(DAO_Conexion& dao, const QString& nombre, const QString& ddl);

class EstadoSincronizador {
 public:
  // Creates the table when the database does not have it yet.
  explicit EstadoSincronizador(DAO_Conexion& dao);

  // The value kept under clave; empty when there is none.
  QString leer(const QString& clave);
  void guardar(const QString& clave, const QString& valor);

 private:
  DAO_Conexion& dao_;
};
