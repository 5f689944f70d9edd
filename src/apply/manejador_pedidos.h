// ManejadorPedidos: the apply handlers for delivery orders and their follow-ups (table code
// 22), credit payments (111), sales records (7) and messages (14). A delivery order arrives as
// one record per line; the line that carries the customer's name, address and telephone sets
// the customer of the lines that follow it in the same pass. Each line is booked on the
// customer's delivery table; a print request ("Impresion Cuenta") announces new delivery
// orders with a balloon.
//
// Bad input loses nothing and half-books nothing: a record that refers to an unknown product,
// telephone or document writes nothing and leaves one console line; a quantity or amount that
// does not read as a number raises, so the apply pass rolls the whole record back.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "orders/modulo_entidades.h"

class DAO_Conexion;
class CargadorEntidades;
class OperacionesTerceros;
class CuentasMesa;
class RegistroCredito;
class AplicadorComunicaciones;
class Avisos;
class Reloj;
struct ValoresPrograma;
namespace db {
class Recordset;
}

class ManejadorPedidos {
 public:
  ManejadorPedidos(DAO_Conexion& dao, const ValoresPrograma& valores, Reloj& reloj, Avisos& avisos,
                   CargadorEntidades& cargador, OperacionesTerceros& terceros, CuentasMesa& cuentas,
                   RegistroCredito& credito);

  // Registers the four handlers and the start-of-pass reset of the current customer.
  void registrarEn(AplicadorComunicaciones& aplicador);

  void aplicarComanda(const db::Recordset& registro);
  void aplicarCredito(const db::Recordset& registro);
  // ventas / mensajes: the open updatable row set of rVent / Mensaje.
  void aplicarVenta(const db::Recordset& registro, db::Recordset& ventas);
  void aplicarMensaje(const db::Recordset& registro, db::Recordset& mensajes);
  // Forgets the current customer; lines without customer fields then go to no customer.
  void iniciarPasada();

 private:
  void marcarLinea(const db::Recordset& registro);
  void imprimirCuenta(const db::Recordset& registro);
  void seguimiento(const db::Recordset& registro, const QString& tipo);
  void lineaPedido(const db::Recordset& registro);
  int32_t clienteDeLaLinea(const db::Recordset& registro);
  // The delivery table of the customer with that telephone; 0 (and a console line naming
  // what is dropped) when no party has it.
  int16_t mesaPorTelefono(const QString& telefono, const QString& queSeDescarta);
  QString horaActual() const;
  void consola(const QString& linea);

  DAO_Conexion& dao_;
  const ValoresPrograma& valores_;
  Reloj& reloj_;
  Avisos& avisos_;
  CargadorEntidades& cargador_;
  OperacionesTerceros& terceros_;
  CuentasMesa& cuentas_;
  RegistroCredito& credito_;

  // The customer carried by the last record of this pass that had customer fields, and the
  // party it was resolved to (0 until resolved). The identifier is checked before reuse: the
  // record that created the party may have been rolled back.
  std::optional<EntTercero> datosCliente_;
  int32_t idCliente_ = 0;
};
