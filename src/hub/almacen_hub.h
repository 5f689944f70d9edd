// AlmacenHub: the relay's own database. It keeps every change record a site sends until the
// site it is addressed to acknowledges it, hands each site its pending records, and
// remembers which (sending site, local id) pairs it has taken so that a resent record is
// stored once.
//
// Hub ids are never reused (the agents recognise a redelivery by the hub id), and every
// accepted batch is committed before it is answered, so a restart loses nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "db/dao_conexion.h"
#include "hub/entrega_hub.h"
#include "json/json_valor.h"

namespace hub {

// The central server's site identifier: records for it stay at the hub.
inline constexpr const char* kServidorCentral = "000000000000000";
// At most this many records go out in one fetch; the rest follow as the site acknowledges.
// The agent acknowledges at most 100 records per send, so a larger delivery would only make
// it test again, at every fetch, records it already holds.
inline constexpr int kRegistrosPorEntrega = 100;

struct ResultadoEnvio {
  QStringList aceptados;   // local ids stored now or before, in batch order
  int nuevos = 0;          // records stored by this batch
  int repetidos = 0;       // records the hub already had
  int acuses = 0;          // acknowledgements applied
  QStringList rechazos;    // one line per element refused or ignored, saying why
};

class AlmacenHub {
 public:
  // Opens the hub database at ruta, creating the file and its tables when missing.
  // Raises ErrorVB when the file cannot be created or opened.
  AlmacenHub(const QString& ruta, Avisos& avisos);
  ~AlmacenHub();
  AlmacenHub(const AlmacenHub&) = delete;
  AlmacenHub& operator=(const AlmacenHub&) = delete;

  // The records for sitio not yet acknowledged, oldest first, as a JSON array on one line:
  // "id" (the hub id) and "Servicio" .. "Campo39" as strings; "[]" when there is none. At
  // most kRegistrosPorEntrega records and bytesPorEntrega() characters (a larger single
  // record goes alone), cut where it splits no delivery order that the next fetch could
  // carry whole (registrosPorEntregar).
  QString getData(const QString& sitio, int* cantidad = nullptr);
  void setBytesPorEntrega(qint64 bytes) { bytesPorEntrega_ = bytes > 0 ? bytes : kBytesPorEntrega; }
  qint64 bytesPorEntrega() const { return bytesPorEntrega_; }

  // Takes one batch sent by sitio (a parsed JSON list of records). Elements that cannot be
  // relayed, or whose storing fails, are refused and left out of the answer, so the site
  // keeps them. The batch is committed once, before the answer; a failed commit raises.
  ResultadoEnvio setData(const QString& sitio, const JsonValor& lote);

  // Queues the records of a JSON text (a list of objects, or one object) as the central
  // server would send them: Destino, Tabla and Campo1.. are read; Servicio defaults to 2,
  // Funcion to "A" and Origen to the central server. All or nothing; returns the number
  // queued. Raises ErrorVB on a bad text or record.
  int inyectar(const QString& textoJSON);

  int pendientes(const QString& sitio);
  int retenidosEnHub();

  // The answer to a batch: [{"valor":id},...].
  static QString respuestaEnvio(const QStringList& aceptados);

 private:
  struct Registro;
  void crearEsquema(const QString& ruta);
  qint64 guardar(const Registro& r, const QString& remitente, const QString& idRemitente, bool pendiente);
  // Takes one element of a batch into res. Raises the database or conversion error; the
  // caller's savepoint then undoes what the element wrote.
  void recibir(const QString& sitio, const JsonValor& e, int posicion, ResultadoEnvio& res);
  bool aplicarAcuse(const QString& sitio, const QString& idHub);
  bool pendienteParaOtro(const QString& sitio, const QString& idHub);

  std::unique_ptr<DAO_Conexion> dao_;
  qint64 bytesPorEntrega_ = kBytesPorEntrega;
};

}  // namespace hub
