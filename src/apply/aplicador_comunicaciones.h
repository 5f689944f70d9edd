// AplicadorComunicaciones: the apply pass. It walks the change records stored in
// COMUNICACIONES for this site, in table code then arrival order, hands each to the handler of
// its table and deletes it, then purges the retired ("X") records.
//
// Each record's handler and its deletion run in one transaction (a savepoint inside a short
// batch that is committed every few hundred records): a record is either applied and
// deleted, or left untouched. A handler that fails with a database or conversion error
// (ErrorVB) has its work rolled back and the record is retried later with backoff, then set
// aside (RegistrosFallidos); the console gets one line per attempt saying which record failed
// and why, and the pass goes on with the next record. Any other exception rolls back the
// uncommitted batch and leaves the pass.
//
// What a handler shows the user (a balloon) waits until its record's work is committed.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class DAO_Conexion;
class ColaComunicaciones;
class CargadorEntidades;
class OperacionesTerceros;
class ManejadorCatalogo;
class ManejadorMovimientos;
class Reloj;
class RegistrosFallidos;
struct ValoresPrograma;
namespace db {
class Recordset;
}

class AplicadorComunicaciones {
 public:
  // Opens, on first call, the updatable result set of the record's local table for adding rows.
  using AbrirDestino = std::function<db::Recordset&()>;
  // registro: the current change record (fields read by name); destino opens its local table.
  using Manejador = std::function<void(const db::Recordset& registro, const AbrirDestino& destino)>;

  AplicadorComunicaciones(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador,
                          OperacionesTerceros& terceros, const ValoresPrograma& valores, Reloj& reloj);
  ~AplicadorComunicaciones();

  // The handler of a table code (queue/tablas_registro.h lists them all). The catalogue,
  // party, inventory and positional-copy handlers are registered on construction; the
  // order module registers its own (ManejadorPedidos::registrarEn). A later registration
  // replaces an earlier one.
  void registrarManejador(int tabla, Manejador m);
  // Called at the start of every pass, before the first record.
  void alIniciarPasada(std::function<void()> f);
  // Called after each record, once its own work is committed or rolled back, inside the
  // batch: what is written there is kept whether or not the record failed.
  void alTerminarRegistro(std::function<void()> f);
  void aplicarComunicacion();

  // The record being applied, for its handler. contexto and referencia start as saved by the
  // record's last failed attempt (empty on the first); what the handler leaves in them is
  // saved with a failure, so that a retried record is handled as on its first attempt.
  struct ContextoRegistro {
    int32_t id = 0;
    bool reintento = false;
    QString contexto;
    QString referencia;
  };
  ContextoRegistro& registroActual() { return actual_; }
  // Runs f once the current record's work is committed; never when it fails.
  void despuesDeConfirmar(std::function<void()> f);
  RegistrosFallidos& fallidos() { return *fallidos_; }

  ManejadorCatalogo& catalogo() { return *catalogo_; }

  // The local table of a table code; empty when the code names none.
  static QString tablaDestino(int tabla);
  // Inserts the record's Campo1.. into a new row of destino by position, skipping the
  // auto-number key, empty fields and columns whose store fails.
  void copiarFilaPosicional(const db::Recordset& registro, db::Recordset& destino);

 private:
  void aplicarRegistro(const db::Recordset& registro, int tabla);
  void registrarFallo(const db::Recordset& registro, const QString& error);
  void terminarRegistro();

  DAO_Conexion& dao_;
  ColaComunicaciones& cola_;
  CargadorEntidades& cargador_;
  OperacionesTerceros& terceros_;
  const ValoresPrograma& valores_;
  Reloj& reloj_;
  std::unique_ptr<ManejadorCatalogo> catalogo_;
  std::unique_ptr<ManejadorMovimientos> movimientos_;
  std::unique_ptr<RegistrosFallidos> fallidos_;
  std::map<int, Manejador> manejadores_;
  std::vector<std::function<void()>> alIniciar_;
  std::vector<std::function<void()>> alTerminar_;
  ContextoRegistro actual_;
  std::vector<std::function<void()>> accionesRegistro_;  // of the current record
  std::vector<std::function<void()>> accionesLote_;      // of the records of the open batch
};
