// CargadorEntidades: the five loaders that read one row of a point-of-sale table into an
// entity record. Keys are always bound as parameters, never pasted into the statement.
// Except getPw, a loader raises to its caller the database error of its query and the
// conversion error of a column that holds no usable value (for instance a null party name).
#pragma once

#include <QString>
#include <cstdint>

#include "core/variant.h"
#include "orders/modulo_entidades.h"

class DAO_Conexion;
class Reloj;
struct ValoresPrograma;

class CargadorEntidades {
 public:
  CargadorEntidades(DAO_Conexion& dao, const ValoresPrograma& valores, Reloj& reloj);

  // The party with its branches; IdTercero 0 when no row has that identifier.
  EntTercero getTercero(int32_t idTercero);
  // The user whose party is idTercero. Catches every error: shows it in a message box and
  // returns an empty record.
  EntUsuario getPw(int32_t idTercero);
  // The product with that CodigoAB; CodigoAB 0 when none. PrecioDia is the price of today's
  // weekday (from the clock) of price list 0, or the unit price when that price is 0.
  EntProducto getProducto(const Variant& codigo);
  // The supply with that name or code; Codigo empty when none.
  EntInsumo getInsumoPorNombre(const QString& nombre);
  EntInsumo getInsumoPorCodigo(int32_t codigo);

 private:
  DAO_Conexion& dao_;
  const ValoresPrograma& valores_;
  Reloj& reloj_;
};
