// OperacionesTerceros: party lookups used by the order handlers (by telephone, by document,
// this business's own party, find-or-create a delivery customer) and the apply handlers of
// customer branches (table code 13) and users (table code 25). Every value that comes from
// the server or the settings is bound or escaped, never pasted raw into SQL.
#pragma once

#include <QString>
#include <cstdint>

#include "orders/modulo_entidades.h"

class DAO_Conexion;
class ColaComunicaciones;
class CargadorEntidades;
class Reloj;
namespace db {
class Recordset;
}

class OperacionesTerceros {
 public:
  OperacionesTerceros(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador, Reloj& reloj);

  // True when a branch row (idCliente, idSyA) exists in SucYAgen.
  bool existeSucursal(const QString& idCliente, const QString& idSyA);
  // The party whose Telefono1 / IdDocumento is given; IdTercero 0 when none.
  EntTercero getTerceroPorTelefono(const QString& telefono);
  EntTercero getTerceroPorDocumento(const QString& documento);
  // This business's own party: the one whose document is the setting "Numero Identificacion".
  EntTercero getTerceroPropio();
  // The key and document of getTerceroPropio's party alone (0 and empty when there is none).
  struct Propio {
    int32_t IdTercero = 0;
    QString IdDocumento;
  };
  Propio idYDocumentoPropio();
  // Finds the customer by Telefono1 and updates it, or creates it; queues the party row for the
  // other sites (table code 12) and returns its identifier. 0, writing nothing, when
  // datosCliente.Nombre is empty.
  int32_t setTerceroDomicilio(const EntTercero& datosCliente);

  // Branch record (code 13): inserts or updates the branch, attached to the own party.
  void aplicarSucursal(const db::Recordset& registro);
  // User record (code 25): adds the user to pw (the open updatable row set of PW) or updates
  // the existing one, keeping its password and date.
  void aplicarUsuario(const db::Recordset& registro, db::Recordset& pw);

 private:
  int32_t idTerceroPorDocumento(const QString& documento);

  DAO_Conexion& dao_;
  ColaComunicaciones& cola_;
  CargadorEntidades& cargador_;
  Reloj& reloj_;
};
