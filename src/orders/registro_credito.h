// RegistroCredito: books an amount owed to or by a party as an open item of CXPG and, when it
// is settled at once in cash or by card, the matching cash movement in COMANCYG. Each new row
// is queued for the central server (CXPG as table code 11, COMANCYG as 9). Both bookings go
// in one transaction (a savepoint inside the caller's): a failure leaves neither behind.
#pragma once

#include <QString>
#include <cstdint>

#include "core/variant.h"

class DAO_Conexion;
class ColaComunicaciones;
class CargadorEntidades;
class Reloj;

class RegistroCredito {
 public:
  // The user named on cash movements booked for the server.
  static constexpr const char* kUsuarioRemoto = "Registro Remoto";

  RegistroCredito(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador, Reloj& reloj);

  // Books -|valor| for the party in CXPG; formaPago "Efectivo" or "Tarjeta" also books +|valor|
  // in COMANCYG. supervisor is not read: rows always carry "Registro Remoto". fechaPago is
  // written to CXPG's fechaPago when it reads as a date. Returns true; failures raise.
  bool RegistrarCredito(int32_t idTercero, const QString& supervisor, double valor, const QString& concepto,
                        const QString& formaPago, const Variant& idFactura, float codigo, const QString& fechaPago);

 private:
  DAO_Conexion& dao_;
  ColaComunicaciones& cola_;
  CargadorEntidades& cargador_;
  Reloj& reloj_;
};
