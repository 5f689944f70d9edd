// AplicadorComunicaciones: the apply pass. It walks the change records stored in
// COMUNICACIONES for this site, in table code then arrival order, hands each to the handler of
// its table and deletes it, then purges the retired ("X") records.
//
// Each record's handler and its deletion run in one transaction (a savepoint inside a short
// batch that is committed every few hundred records): a record is either applied and
// deleted, or left untouched for the next pass. A handler that fails with a database or
// conversion error (ErrorVB) has its work rolled back; the console gets one line with the
// record's id, table code and the error, and the pass goes on with the next record. Any other
// exception rolls back the uncommitted batch and leaves the pass.
#pragma once

#include <QString>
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
struct ValoresPrograma;
namespace db {
class Recordset;
}

class AplicadorComunicaciones {
 public:
  // registro: the current change record (fields read by name); destino: the updatable result
  // set of the record's local table (nullptr where the table has no name).
  using Manejador = std::function<void(const db::Recordset& registro, db::Recordset* destino)>;

  AplicadorComunicaciones(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador,
                          OperacionesTerceros& terceros, const ValoresPrograma& valores, Reloj& reloj);
  ~AplicadorComunicaciones();

  // Handler of a table code applied elsewhere (orders 22, payments 111, sales 7, messages 14).
  void registrarManejador(int tabla, Manejador m);
  // Called at the start of every pass, before the first record.
  void alIniciarPasada(std::function<void()> f);
  void aplicarComunicacion();

  ManejadorCatalogo& catalogo() { return *catalogo_; }

  // The local table of a table code; empty when the code names none.
  static QString tablaDestino(int tabla);
  // Inserts the record's Campo1.. into a new row of destino by position, skipping the
  // auto-number key, empty fields and columns whose store fails.
  void copiarFilaPosicional(const db::Recordset& registro, db::Recordset& destino);

 private:
  void aplicarRegistro(const db::Recordset& registro, int tabla);

  DAO_Conexion& dao_;
  ColaComunicaciones& cola_;
  CargadorEntidades& cargador_;
  OperacionesTerceros& terceros_;
  const ValoresPrograma& valores_;
  Reloj& reloj_;
  std::unique_ptr<ManejadorCatalogo> catalogo_;
  std::unique_ptr<ManejadorMovimientos> movimientos_;
  std::map<int, Manejador> manejadores_;
  std::vector<std::function<void()>> alIniciar_;
};
