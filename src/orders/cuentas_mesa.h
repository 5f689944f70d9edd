// CuentasMesa: books order lines into COMANDAS the way the point-of-sale program writes a line
// of a table's open account, with their side dishes in ACOMPANAMIENTOS, and queues every new
// row for the other sites (COMANDAS as table code 6, ACOMPANAMIENTOS as 10). Delivery orders
// go on the pseudo-tables 2001 to 2999; a customer with a pending account keeps its table.
//
// Every value goes to the database bound as a parameter, and a new row is read back by the
// key this connection just assigned, never as "the largest key", which may be a row the
// point-of-sale program inserted meanwhile. A line and its side dishes are written in one
// transaction (a savepoint inside the caller's): a failure leaves neither behind.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "orders/comandas.h"

class DAO_Conexion;
class ColaComunicaciones;
class CargadorEntidades;
class Reloj;

class CuentasMesa {
 public:
  CuentasMesa(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador, Reloj& reloj);

  // Opens the line with its side dishes on table Mesa, or on the customer's delivery table
  // when Mesa is empty. idMesero > 0 names the user whose names replace the line's waiter.
  // Returns false, as the point-of-sale program's own operation does; failures raise.
  bool setCuenta(const clsComandas& comanda, const QList<clsAcompanamientos>& Acompanamientos, int32_t idTercero,
                 int16_t Personas, const QString& Mesa, int32_t idMesero);
  // setCuenta for a known table, without customer or waiter.
  bool setCuentaMesa(const clsComandas& comanda, const QList<clsAcompanamientos>& Acompanamientos,
                     const QString& Mesa, int16_t Personas = 0);
  // The customer's pending delivery table, else the largest delivery table in use plus one
  // (2002 on an empty COMANDAS).
  int16_t getMesaDomicilio(int32_t idTercero);
  // The statement that finds the largest delivery table in use (native SQLite).
  static const QString& sentenciaMayorMesaDomicilio();
  // Writes one side dish of the line idComanda and queues it.
  void setAdicional(int32_t idComanda, int32_t CodigoProducto, int32_t CodigoAcompanamiento, double Cantidad);

 private:
  QString facturaAbierta(const QString& mesa);
  int32_t ultimoIdInsertado();

  DAO_Conexion& dao_;
  ColaComunicaciones& cola_;
  CargadorEntidades& cargador_;
  Reloj& reloj_;
};
