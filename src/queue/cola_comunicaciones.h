// ColaComunicaciones: the queue of change records in COMUNICACIONES, which is at once this
// site's outbox and inbox. It writes row images, requests and service requests for the
// server; collects the outbound batch, marks what the server accepted and purges it; and
// stores the records the server delivers, once each, with their acknowledgement.
//
// Every statement runs through the shared DAO_Conexion; database errors reach the caller,
// except where a received record is bad, which is skipped with a console line.
#pragma once

#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/variant.h"
#include "db/dao_conexion.h"
#include "db/recordset.h"
#include "json/json_valor.h"

class ColaComunicaciones {
 public:
  explicit ColaComunicaciones(DAO_Conexion& dao);

  // Writing records.
  // Writes the current row of rs as a row image (Servicio 2) for Destino. Does nothing when
  // rs has no current row or Destino is empty; rs is not moved.
  void setComunicacionFila(const db::Recordset& rs, int16_t Tabla, const QString& Funcion, const QString& Destino);
  // Writes every row from the current one to the end, function "A", for the central server.
  void setComunicacionTabla(db::Recordset& rs, int16_t Tabla);
  // A request record (Servicio 1); nothing when destino is empty.
  void setSolicitudIPR(int16_t ComTabla, const QString& Funcion = QString(), const QString& destino = QString());
  // A service request (Servicio 4) for the central server, valores in Campo1 onwards.
  void setSolicitudServicio(int16_t Tabla, const std::vector<Variant>& valores);

  // Outbound batch. Records set aside (RegistrosFallidos) are left out.
  static constexpr int kRegistrosPorLote = 100;
  struct LoteSalida {
    QString texto = QStringLiteral("null");  // the JSON array, or "null" when nothing is due
    std::vector<int32_t> ids;                // the records it carries
  };
  // Up to maximo unsent records in id order plus one service request; with maximo 1, only
  // the lowest-numbered record of either kind.
  LoteSalida getLote(int maximo);
  // Up to 100 unsent records plus one service request as JSON text, or "null".
  QString getComunicacion();
  // Marks as sent the ids that the server's confirmation list carries in "valor". Elements
  // whose "valor" is not a number are skipped; those that are not objects also get a
  // console line.
  void marcarEnviados(const JsonValor& respuesta);
  void setMarcaEnviado(int32_t id);
  // Deletes the records the server has accepted, in short transactions of consecutive ids
  // so that the write lock, which the point-of-sale program shares, is never held long.
  struct ResultadoPurga {
    int filas = 0;            // records deleted
    int tandas = 0;           // transactions used
    qint64 tandaMasLargaMs = 0;
    int tandasDeMasDe100Ms = 0;
  };
  ResultadoPurga eliminarEnviados();

  // Inbound store.
  // Stores each received record once and queues its acknowledgement: both or neither, never
  // one without the other. A bad element (not an object, no id, a Tabla that is not a
  // number, a value the column cannot take) is skipped with a console line and the rest is
  // stored; a failing database raises, keeping the elements handled before. Returns the
  // number of elements that carried an id.
  int32_t setComunicacion(const JsonValor& lista);
  // Writes the current row of rs for the central server and for every other branch of
  // this business.
  void setComunicacionSucursales(const db::Recordset& rs, int16_t Tabla, const QString& Funcion);

 private:
  void escribirFila(const db::Recordset& rs, int16_t Tabla, const QString& Funcion, const QString& Destino,
                    const QString& origen);
  // Stores one received element (already checked to be an object with id and a numeric
  // Tabla). Raises the database error; the caller's transaction undoes a partial store.
  void almacenarRecibido(const JsonValor& e, const QString& id, const QString& tabla);
  // Commits the work done before an error that is about to propagate.
  void confirmarAntesDeFallar(Transaccion& t);
  int32_t contarPorId(const QString& sSql, const QString& id);
  void omitirRecibido(int posicion, const QString& id, const QString& motivo);

  DAO_Conexion& dao_;
  std::unordered_map<int, QString> insercionesFila_;  // row-image inserts by number of fields
};
