// ManejadorMovimientos: books an inventory movement sent by another site (table code 16) as
// its mirror image in MovInvHoy: a dispatch to this site becomes a receipt, anything else a
// dispatch. A movement already booked (same date, document number, sender and supply, in
// MovInvHoy or in MovInv) is not booked again.
#pragma once

class DAO_Conexion;
class CargadorEntidades;
class ManejadorCatalogo;
class Reloj;
namespace db {
class Recordset;
}

class ManejadorMovimientos {
 public:
  ManejadorMovimientos(DAO_Conexion& dao, CargadorEntidades& cargador, ManejadorCatalogo& catalogo, Reloj& reloj);

  // movInvHoy: the open updatable row set of MovInvHoy.
  void aplicarMovimiento(const db::Recordset& registro, db::Recordset& movInvHoy);

 private:
  DAO_Conexion& dao_;
  CargadorEntidades& cargador_;
  ManejadorCatalogo& catalogo_;
  Reloj& reloj_;
};
