// ManejadorPedidos: the apply handlers for delivery orders and their follow-ups (table code
// 22), credit payments (111), sales records (7) and messages (14). A delivery order arrives as
// one record per line; the line that carries the customer's name, address and telephone sets
// the customer of the lines that follow it in the same pass. Each line is booked on the
// customer's delivery table; a print request ("Impresion Cuenta") announces new delivery
// orders with a balloon once its record is committed.
//
// The current customer (the last line, in arrival order, that carried customer fields) is
// kept in the database across passes and restarts, so an order split over several fetches
// lands on one table. A line that fails is retried by the apply pass with the customer it
// had on its first attempt, and an order's follow-ups (print request, delivery charge,
// salesperson, note) wait while an earlier line of the same customer is still being retried,
// so that a bill is not printed without it.
//
// Bad input loses nothing and half-books nothing: a line whose product is not known yet
// fails (and is retried); a follow-up or payment that refers to an unknown telephone or
// document writes nothing and leaves one console line; a quantity or amount that does not
// read as a number raises, so the apply pass rolls the whole record back.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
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
class EstadoSincronizador;
struct ValoresPrograma;
namespace db {
class Recordset;
}

class ManejadorPedidos {
 public:
  ManejadorPedidos(DAO_Conexion& dao, const ValoresPrograma& valores, Reloj& reloj, Avisos& avisos,
                   CargadorEntidades& cargador, OperacionesTerceros& terceros, CuentasMesa& cuentas,
                   RegistroCredito& credito);
  ~ManejadorPedidos();

  // Registers the four handlers, and the loading and saving of the current customer.
  // REQUIRES: called once, before any record is applied; aplicador outlives this object.
  void registrarEn(AplicadorComunicaciones& aplicador);

  void aplicarComanda(const db::Recordset& registro);
  void aplicarCredito(const db::Recordset& registro);
  // ventas / mensajes: the open updatable row set of rVent / Mensaje.
  void aplicarVenta(const db::Recordset& registro, db::Recordset& ventas);
  void aplicarMensaje(const db::Recordset& registro, db::Recordset& mensajes);
  // Loads the current customer saved by the previous pass (or by the agent before a restart).
  void iniciarPasada();

 private:
  void marcarLinea(const db::Recordset& registro);
  void imprimirCuenta(const db::Recordset& registro);
  void seguimiento(const db::Recordset& registro, const QString& tipo);
  void lineaPedido(const db::Recordset& registro);
  // The customer of an order line: its own fields, the one saved with its failed first
  // attempt, or the current customer. Keeps it with the record for a retry.
  std::optional<EntTercero> clienteDeLaLinea(const db::Recordset& registro, bool& traeCliente);
  // The customer's party identifier, created or updated as the line requires.
  int32_t idTercero(const EntTercero& cliente, bool traeCliente);
  // A follow-up of an order waits while an earlier record of the customer still fails.
  void esperarAlPedido(const QString& telefono);
  void guardarCliente();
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

  AplicadorComunicaciones* aplicador_ = nullptr;
  std::unique_ptr<EstadoSincronizador> estado_;

  // The customer carried by the last record, in arrival order, that had customer fields
  // (registroCliente_ its id), and the party it was resolved to (0 until resolved). The
  // identifier is checked before reuse: the record that created the party may have been
  // rolled back.
  std::optional<EntTercero> datosCliente_;
  int32_t idCliente_ = 0;
  int32_t registroCliente_ = 0;
  bool clienteCambiado_ = false;
};
