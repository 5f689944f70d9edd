// EntornoE2E: a hub and the agents of one business as real processes, the executables from
// the build folder, in a temporary folder, on a loopback port the hub picks itself. The
// tests queue records the way the point-of-sale program or the central server would and
// poll the sites' databases until a condition holds or a deadline passes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace e2e {

// The folder that holds tamsel-hub and tamsel-sync.
QString carpetaBinarios();

// Polls cond (letting Qt events run) until it is true or plazoMs have passed.
bool esperar(const std::function<bool()>& cond, int plazoMs);

// A child process whose output (both channels) is kept for diagnostics.
class Proceso {
 public:
  // The output goes to the file registro.
  Proceso(const QString& programa, const QStringList& argumentos, const QString& registro);
  ~Proceso();
  bool iniciar(int plazoMs = 10000);
  // Waits for an output line that contains texto; returns it, or an empty text.
  QString esperarLinea(const QString& texto, int plazoMs);
  void matar();            // SIGKILL, as a crash or a power cut would
  bool terminar(int plazoMs = 10000);  // SIGTERM, then waits
  bool corriendo() const;
  QString salida();        // everything printed so far
  QString descripcion() const;

 private:
  QString programa_;
  QStringList argumentos_;
  QString registro_;
  QProcess proceso_;
  QString salida_;
  qsizetype leido_ = 0;
};

struct Sitio {
  QString nombre;
  QString idSyA;        // the site identifier the database reports
  QString rutaBase;     // its database
  QString carpeta;      // the folder with its Acceso file
  std::unique_ptr<Proceso> agente;
};

class EntornoE2E {
 public:
  // destinoHub: the hubs' --db, a PostgreSQL URI; empty for a SQLite file in the folder.
  explicit EntornoE2E(const QString& destinoHub = {});
  ~EntornoE2E();
  bool valido() const { return dir_.isValid(); }
  QString ruta(const QString& nombre) const { return dir_.filePath(nombre); }

  // Starts hub n (several share one PostgreSQL database) on the port it used before (or a
  // free one the first time); the port is kept so that agents reach a restarted hub at the
  // same address.
  bool iniciarHub(int n = 0);
  void matarHub(int n = 0);
  Proceso* hub(int n = 0) { return hubs_[static_cast<size_t>(n)].get(); }
  quint16 puertoHub(int n = 0) const { return puertos_[static_cast<size_t>(n)]; }
  QString destinoHub() const { return destinoHub_.isEmpty() ? rutaHub() : destinoHub_; }
  // Hubs started from now on use this PostgreSQL URI instead of the SQLite file.
  void setDestinoHub(const QString& uri) { destinoHub_ = uri; }
  // The SQLite file of the default hub.
  QString rutaHub() const { return ruta(QStringLiteral("hub.sqlite")); }
  // The first column of the first row of sql on the hub's database, whichever the engine;
  // -1 when it fails.
  qint64 consultarHub(const QString& sql);
  // Queues the records of a JSON text at the hub with tamsel-hub --inject.
  bool inyectar(const QString& json);
  // Runs tamsel-hub --db HUB with args (such as "site add ...") and returns what it printed
  // on standard output; ok tells whether it succeeded.
  QString comandoHub(const QStringList& args, bool* ok);
  // Options added to the hub's command line at its next start (such as --tls-cert).
  void setOpcionesHub(const QStringList& opciones) { opcionesHub_ = opciones; }
  // Agents started from now on reach the hub at https:// (TLS) instead of clear text.
  void setTLS(bool tls) { tls_ = tls; }

  // Makes a site database with tamsel-sync --create-db and its Acceso file.
  Sitio& crearSitio(const QString& cliente, const QString& sucursal, const QString& nombre);
  // The agent talks to hub 0, or to the port given (a balancer in front of several hubs).
  bool iniciarAgente(Sitio& s, int tickMs = 20, quint16 puerto = 0);
  Sitio& sitio(int i) { return *sitios_[static_cast<size_t>(i)]; }

  // What went on, for a failed test's message: the tail of every process's output.
  QString diagnostico();
  // Keeps the temporary folder (databases and logs) after the test; TAMSEL_E2E_KEEP=1 keeps
  // it always.
  void conservar() { conservar_ = true; }
  QString carpeta() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QString destinoHub_;
  std::vector<std::unique_ptr<Proceso>> hubs_;
  std::vector<quint16> puertos_;
  std::vector<std::unique_ptr<Sitio>> sitios_;
  std::vector<QString> salidasAnteriores_;
  QStringList opcionesHub_;
  bool tls_ = false;
  int arranques_ = 0;
  bool conservar_ = false;
};

// Direct SQL on a site's or the hub's database file (sqlite3, as any other tool would).
qint64 consultarEntero(const QString& rutaBase, const QString& sql);
QString consultarTexto(const QString& rutaBase, const QString& sql);
bool ejecutar(const QString& rutaBase, const QString& sql, QString* error = nullptr);

}  // namespace e2e
