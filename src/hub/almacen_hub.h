// AlmacenHub: the relay's own database. It keeps every change record a site sends until the
// site it is addressed to acknowledges it, hands each site its pending records, and
// remembers which (sending site, local id) pairs it has taken so that a resent record is
// stored once.
//
// This class holds the rules (what a batch may carry, what a resend is, who may acknowledge
// what); each engine (AlmacenSQLite, AlmacenPostgres) supplies the storage steps beneath
// them. Hub ids are never reused (the agents recognise a redelivery by the hub id), and every
// accepted batch is committed before it is answered, so a restart loses nothing.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "hub/entrega_hub.h"
#include "json/json_valor.h"
#include "queue/registro_cambio.h"

class Avisos;

namespace hub {

class RegistroSitios;

// The central server's site identifier: records for it stay at the hub.
using registroCambio::kServidorCentral;
// At most this many records go out in one fetch; the rest follow as the site acknowledges.
// The agent acknowledges at most 100 records per send, so a larger delivery would only make
// it test again, at every fetch, records it already holds.
inline constexpr int kRegistrosPorEntrega = 100;
// Servicio .. Enviado and Campo1 .. Campo40: the members of a change record.
inline constexpr int kCamposRegistro = registroCambio::kMiembros;

struct ResultadoEnvio {
  QStringList aceptados;   // local ids stored now or before, in batch order
  int nuevos = 0;          // records stored by this batch
  int repetidos = 0;       // records the hub already had
  int acuses = 0;          // acknowledgements applied
  QStringList rechazos;    // one line per element refused or ignored, saying why
};

// One change record's members as text, in the order of nombresRegistro().
struct RegistroHub {
  QString valores[kCamposRegistro];
};

// A stored record waiting for its addressee.
struct RegistroPendiente {
  qint64 id = 0;
  RegistroHub registro;
};

// One element of a batch once read and checked, before anything is written.
struct ElementoLote {
  QString idLocal;
  RegistroHub registro;
  QString huella;          // tells a resend from a new record under a reused local id
  bool acuse = false;
  qint64 acusado = 0;      // the hub id an acknowledgement names
  bool pendiente = false;  // a record that waits for its addressee
  QString notaRetenido;    // why a record for a site stays at the hub instead
};

// What writing one element did.
struct EscritoLote {
  bool repetido = false;  // the hub had it already: nothing written
  bool acuseAplicado = false;
  QString nota;   // a line for the refusals, the element being accepted all the same
  QString error;  // the element could not be stored: refused
};

// "Servicio", "Tabla", "Origen", "Destino", "Funcion", "Enviado", "Campo1" .. "Campo40".
inline const QStringList& nombresRegistro() { return registroCambio::nombres(); }

class AlmacenHub {
 public:
  virtual ~AlmacenHub();
  AlmacenHub(const AlmacenHub&) = delete;
  AlmacenHub& operator=(const AlmacenHub&) = delete;

  // The records for sitio not yet acknowledged, oldest first, as a JSON array on one line:
  // "id" (the hub id) and "Servicio" .. "Campo39" as strings; "[]" when there is none. At
  // most kRegistrosPorEntrega records and bytesPorEntrega() characters (a larger single
  // record goes alone), cut where it splits no delivery order that the next fetch could
  // carry whole (registrosPorEntregar). ultimoId receives the highest hub id handed out (0
  // for none).
  QString getData(const QString& sitio, int* cantidad = nullptr, qint64* ultimoId = nullptr);
  void setBytesPorEntrega(qint64 bytes) { bytesPorEntrega_ = bytes > 0 ? bytes : kBytesPorEntrega; }
  qint64 bytesPorEntrega() const { return bytesPorEntrega_; }

  // Takes one batch sent by sitio (a parsed JSON list of records). Elements that cannot be
  // relayed, or whose storing fails, are refused and left out of the answer, so the site
  // keeps them. The batch is committed once, before the answer; a failed commit raises.
  ResultadoEnvio setData(const QString& sitio, const JsonValor& lote);

  // Queues the records of a JSON text (a list of objects, or one object) as the central
  // server would send them: Destino, Tabla and Campo1.. are read; Servicio defaults to 2,
  // Funcion to "A" and Origen to the central server. All or nothing; returns the number
  // queued, and the hub ids given to them in ids. Raises ErrorVB on a bad text or record.
  int inyectar(const QString& textoJSON, QList<qint64>* ids = nullptr);

  virtual int pendientes(const QString& sitio) = 0;
  virtual int retenidosEnHub() = 0;
  // Of the records waiting for sitio, those a fetch has already handed out (hub id up to
  // hastaId): delivered, not yet acknowledged.
  virtual int entregadosSinAcuse(const QString& sitio, qint64 hastaId) = 0;
  // Records sitio sent that the hub received at or after desdeUtc (ISO 8601, UTC).
  virtual int recibidosDesde(const QString& sitio, const QString& desdeUtc) = 0;
  // The register of sites and operators, kept in the same database.
  virtual RegistroSitios& registro() = 0;
  // The schema version the database is at (after the upgrades done on opening).
  virtual int versionEsquema() = 0;
  // Where the data lives, for the log (a path, or a connection without its password).
  virtual QString descripcion() const = 0;

  // The answer to a batch: [{"valor":id},...].
  static QString respuestaEnvio(const QStringList& aceptados);

  // A unit of work: rolled back unless confirmar() is called. One begun inside another is a
  // savepoint that undoes only its own writes.
  class Transaccion {
   public:
    virtual ~Transaccion() = default;
    virtual void confirmar() = 0;
  };

 protected:
  AlmacenHub() = default;

  virtual std::unique_ptr<Transaccion> comenzar() = 0;

  // The fingerprint stored for (sitio, idLocal), if the pair is known. Where several hubs
  // write at once, the pair stays locked until the transaction ends.
  virtual std::optional<QString> huellaRecibida(const QString& sitio, const QString& idLocal) = 0;
  // The same for several local ids at once: the fingerprint of each known pair, by local id.
  // By default one huellaRecibida each; an engine may read them together.
  virtual QHash<QString, QString> huellasRecibidas(const QString& sitio, const QStringList& idsLocales);
  // Records that (sitio, idLocal) with this fingerprint is taken; conocido says whether
  // huellaRecibida found it. Raises when another writer took the pair meanwhile.
  virtual void anotarRecibido(const QString& sitio, const QString& idLocal, const QString& huella, qint64 idHub,
                              bool conocido) = 0;
  // Stores a record and returns its new hub id.
  virtual qint64 guardar(const RegistroHub& r, const QString& remitente, const QString& idRemitente, bool pendiente) = 0;
  // Removes record idHub if it waits for sitio; false when it does not.
  virtual bool aplicarAcuse(const QString& sitio, qint64 idHub) = 0;
  virtual bool pendienteParaOtro(const QString& sitio, qint64 idHub) = 0;
  // Up to limite records waiting for sitio, by hub id. Records whose acknowledgement another
  // writer is committing are left out.
  virtual std::vector<RegistroPendiente> leerPendientes(const QString& sitio, int limite) = 0;
  // Writes a whole batch of checked elements (no local id and no acknowledged hub id twice)
  // inside the open transaction, with the same outcome as writing them one by one through
  // the steps above, filling escritos (one per element): by default the pairs read through
  // huellasRecibidas and the elements written without savepoints; an engine may do it in
  // fewer statements. False when it cannot. Raises on any failure: the caller then undoes
  // the transaction and writes the elements one at a time, each in its own savepoint.
  virtual bool escribirLote(const QString& sitio, const std::vector<ElementoLote>& elementos,
                            std::vector<EscritoLote>& escritos);
  // The note for an acknowledgement of a record that waits for another site.
  static QString notaAcuseAjeno(const ElementoLote& el);

 private:
  qint64 bytesPorEntrega_ = kBytesPorEntrega;

  // Reads and checks one element of a batch; false with the refusal when it cannot be taken.
  static bool leerElemento(const JsonValor& e, int posicion, ElementoLote& el, QString& rechazo);
  // Writes one checked element through the storage steps. Raises the database error; the
  // caller's savepoint then undoes what the element wrote.
  // previa: what huellaRecibida gave for the element's pair.
  void escribirElemento(const QString& sitio, const ElementoLote& el, EscritoLote& w,
                        const std::optional<QString>& previa);
};

// Opens the hub's store: destino is a PostgreSQL URI ("postgresql://USER@HOST[:PORT]/DB" or
// "postgres://...") or the path of a SQLite file. Creates or upgrades the schema; raises
// ErrorVB when the database cannot be opened or is newer than this program.
std::unique_ptr<AlmacenHub> abrirAlmacenHub(const QString& destino, Avisos& avisos);

}  // namespace hub
