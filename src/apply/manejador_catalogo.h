// ManejadorCatalogo: applies received supplies (table code 1), products (2) and recipe lines
// (3), and offers setPreparacion and setCostoUEPS to the other handlers.
#pragma once

#include <QString>

class DAO_Conexion;
class CargadorEntidades;
namespace db {
class Recordset;
}

class ManejadorCatalogo {
 public:
  ManejadorCatalogo(DAO_Conexion& dao, CargadorEntidades& cargador);

  // Makes sure PREPARACIONES has a recipe header for the code.
  void setPreparacion(const QString& Codigo);
  // Stores the supply's unit cost.
  void setCostoUEPS(double costo, const QString& codigo);

  void aplicarInsumo(const db::Recordset& registro);
  void aplicarProducto(const db::Recordset& registro);
  // rzs: the open updatable row set of Rzs, where new recipe lines are added.
  void aplicarReceta(const db::Recordset& registro, db::Recordset& rzs);

 private:
  bool existeInsumo(const QString& codigo, const QString& nombre);
  bool existeProducto(const QString& codigo, const QString& nombre);

  DAO_Conexion& dao_;
  CargadorEntidades& cargador_;
};
