// RegistrosFallidos: the change records that could not be applied or sent, kept beside the
// queue so that one bad record never stalls the rest and is never lost.
//
// A received record whose handler fails is retried at growing intervals (5 s, doubling up to
// 10 minutes); after kMaximoIntentos attempts it is set aside: it stays in COMUNICACIONES
// with its last error and attempt count and is no longer retried on its own. A record that
// the server refuses on its own is set aside at once. A person lists them (--failed, the
// console window), puts them back (--retry) or removes one (--discard).
//
// The state lives in its own table, COMUNICACIONES_FALLIDAS, keyed by the record's id, so
// that the row image of COMUNICACIONES that the point-of-sale program shares stays as it is.
// Every operation is a plain statement on the shared database: another process (the
// command line while an agent runs) sees and changes the same state.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

class DAO_Conexion;

// How many failing records there are; read by the tray tip and --status.
struct ResumenFallidos {
  int reintentando = 0;  // still retried automatically
  int apartados = 0;     // set aside: wait for a person
};

// One failing record as --failed and the console window list it.
struct RegistroFallido {
  int32_t id = 0;
  QString tipo;  // "Aplicar" (received, its handler fails) or "Enviar" (refused by the server)
  int tabla = 0;
  QString origen;
  QString destino;
  QString campo1;
  int intentos = 0;
  QString proximoIntento;  // "yyyy-MM-dd HH:mm:ss"; empty when set aside
  QString ultimoError;
  bool apartado = false;
};

class RegistrosFallidos {
 public:
  static constexpr int kMaximoIntentos = 20;
  static constexpr int kPrimeraEsperaSegundos = 5;
  static constexpr int kEsperaMaximaSegundos = 600;
  static inline const QString kAplicar = QStringLiteral("Aplicar");
  static inline const QString kEnviar = QStringLiteral("Enviar");

  // Creates the table when the database does not have it yet.
  explicit RegistrosFallidos(DAO_Conexion& dao);
  static void crearTabla(DAO_Conexion& dao);

  // What a failed attempt left: the attempt count and whether the record is now set aside.
  struct Fallo {
    int intentos = 0;
    bool apartado = false;
    QDateTime proximoIntento;
  };
  // Counts one more failed attempt at applying record id and schedules the next one.
  // contexto and referencia are kept for the record's handler (see AplicadorComunicaciones).
  Fallo registrarFallo(int32_t id, const QString& error, const QDateTime& ahora, const QString& contexto,
                       const QString& referencia);
  // Sets a record aside at once (a record the server refuses on its own).
  void apartar(int32_t id, const QString& tipo, const QString& error, const QDateTime& ahora);
  // The record went through: its failure state goes.
  void olvidar(int32_t id);

  // The received records that have failed before, with the handler context saved with each
  // (empty when none).
  std::unordered_map<int32_t, QString> contextos();
  // Failing received records not set aside whose referencia is this one and whose id is
  // below antesDe: earlier parts of the same order still waiting.
  int pendientesConReferencia(const QString& referencia, int32_t antesDe);

  // Removes the state of records that are no longer in COMUNICACIONES.
  void limpiarHuerfanos();

  std::vector<RegistroFallido> listar();
  ResumenFallidos resumen();
  // Puts a failing record back at once (id 0: every one); answers how many. A set-aside
  // record gets one attempt: if it fails again it goes back aside.
  int reintentar(int32_t id);
  // Deletes a failing record and its state; false when id is not a failing record.
  bool descartar(int32_t id);

  // The subquery of the ids that a pass must not take at ahora (set aside or not yet due);
  // its one parameter is ahora as textoFecha gives it.
  static QString subconsultaEnEspera();
  // Ids the outbound batch leaves out: those set aside.
  static QString subconsultaApartados();
  static QString textoFecha(const QDateTime& t);
  // The wait before the attempt that follows the n-th failed one.
  static int esperaSegundos(int intentos);

 private:
  DAO_Conexion& dao_;
};

// The counts read from an open database without changing it (another process's view, e.g.
// --status); zero counts when the database has never had a failing record. Raises ErrorVB
// when the database cannot be read.
ResumenFallidos contarRegistrosFallidos(DAO_Conexion& dao);
