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
  // "id" (the hub id) and "Servicio" .. "Campo39" as strings; "[]" when there is none.
  QString getData(const QString& sitio, int* cantidad = nullptr);

  // Takes one batch sent by sitio (a parsed JSON list of records). Elements that cannot be
  // relayed, or whose storing fails, are refused and left out of the answer, so the site
  // keeps them. The batch is committed once, before the answer; a failed commit raises.
  ResultadoEnvio setData(const QString& sitio, const JsonValor& lote);

  // Queues the records of a JSON text (a list of objects, or one object) as the central
  // server would send them: Destino, Tabla and Campo1.. are read; Servicio defaults to 2,
  // Funcion to "A" and Origen to the central server. All or nothing; returns the number
  // queued, and the hub ids given to them in ids. Raises ErrorVB on a bad text or record.
  int inyectar(const QString& textoJSON, QList<qint64>* ids = nullptr);

  int pendientes(const QString& sitio);
  // Of the records waiting for sitio, those a fetch has already handed out (hub id up to
  // hastaId): delivered, not yet acknowledged.
  int entregadosSinAcuse(const QString& sitio, qint64 hastaId);
  // The highest hub id among the first n records waiting for sitio: what a fetch of n
  // records handed out.
  qint64 ultimoIdDeEntrega(const QString& sitio, int n);
  // Records sitio sent that the hub received at or after desdeUtc (ISO 8601).
  int recibidosDesde(const QString& sitio, const QString& desdeUtc);
  // The hub's database, for the register of sites kept beside the records.
  DAO_Conexion& dao() { return *dao_; }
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
};

}  // namespace hub
