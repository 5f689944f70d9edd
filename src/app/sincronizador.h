// Sincronizador: the running agent behind the main window. It runs the start-up sequence
// (configuration file, database, program values, tray icon), drives the sync cycle on the
// timer timerOps (fetch, send, apply and purge), and exchanges one HTTP/1.0 request per TCP
// connection with the central server on the socket wskConection, whose connected, readyRead,
// disconnected and errorOccurred signals are the four socket events.
//
// It needs no widgets: the windowed agent shows its signals in frmSincronizador, the headless
// agent prints them. Everything runs on the Qt event loop's thread.
#pragma once

#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/estado_agente.h"
#include "app/opciones_linea.h"
#include "core/valores_programa.h"

class ErrorVB;
class Avisos;
class Bitacora;
class Reloj;
class clsSystray;
class clsHTTP;
class DAO_Conexion;
class Funciones;
class ServiciosSincronizador;
class QWidget;

struct ConfiguracionAgente {
  QString carpetaPrograma;  // the folder that holds Acceso
  QString servidor = QString::fromLatin1(kServidorPorDefecto);
  uint16_t puerto = kPuertoPorDefecto;
  bool tls = false;  // connect with TLS, verifying the server's certificate
  int intervaloMs = kIntervaloPorDefecto;
  int limiteTics = 0;  // after this many ticks, finish once the exchange ends; 0: never
  // A connection that neither connects nor fails within this time is a connection error.
  int esperaConexionMs = 10000;
  // A response larger than this is abandoned unprocessed.
  qint64 maximoRespuesta = qint64(64) * 1024 * 1024;
  // No send is larger than this (0: the default, 8 MiB).
  qint64 maximoEnvio = 0;
  // A reply not complete this long after the connection is a connection error.
  int esperaRespuestaS = kEsperaRespuestaPorDefecto;
  // A start-up that failed is tried again at this interval.
  int reintentoArranqueMs = 30000;
  // The log file; empty: the site's file in the state folder.
  QString rutaBitacora;
  // The state file that the status command reads; empty: the site's file in the state folder.
  QString rutaEstado;
};

class Sincronizador : public QObject {
  Q_OBJECT

 public:
  static constexpr int16_t kTicsWatchdog = 250;

  // The operation the next free tick performs; after each one the cycle moves to the next,
  // whether or not it reached the server, and after the apply it starts again.
  enum class Paso : int16_t {
    Obtener = 0,  // fetch the records addressed to this site
    Enviar = 1,   // send the site's queued records
    Aplicar = 2,  // apply what was received, then purge what the server accepted
  };

  // Where the exchange with the server stands. The first three are idle: a tick may start
  // the next operation. The next three are inside the wait for a connection, which lets
  // queued events run (ticks that fall due then start nothing). The last two hold the cycle
  // until the server closes, the reply times out or the watchdog gives up.
  enum class Intercambio {
    Libre,            // no exchange in progress
    SinConexion,      // no exchange in progress; the last attempt failed
    Abandonado,       // no exchange in progress; the rest of a too large reply is dropped
    Conectando,       // a request waits for its connection
    Conectado,        // a request waits for its connection, connected (TLS: handshake under way)
    FalloAlConectar,  // a request waits for its connection, which failed
    Esperando,        // the request went out; the reply is read until the server closes
    Fallido,          // the connection failed after the request went out
  };

  // The request whose reply the socket may still bring; it decides what the reply is for.
  enum class Peticion { Ninguna, Obtener, Enviar };

  Sincronizador(ConfiguracionAgente configuracion, Avisos& avisos, Reloj& reloj, clsSystray& SysTray,
                QObject* parent = nullptr);
  ~Sincronizador() override;

  // Start-up: opens the database, loads the program values, adds the tray icon (owned by
  // ventana, which may be null) and starts timerOps. A failure leaves the timer stopped, says
  // why (naming the path looked for) in the console and the tray tip, and start-up is tried
  // again every reintentoArranqueMs until it succeeds.
  void cargar(QWidget* ventana);
  // One more start-up attempt (the retry timer calls it).
  void reintentarArranque();
  // The log whose file follows the site (not owned; may be null).
  void setBitacora(Bitacora* bitacora) { bitacora_ = bitacora; }
  // Unload: removes the tray icon and stops the cycle.
  void descargar();

  // One tick of timerOps: waits for the exchange in progress (giving it up after
  // kTicsWatchdog + 1 ticks) or performs the next operation of the cycle.
  void timerOps_Timer();
  // Pause or resume the cycle; an exchange under way is not interrupted.
  void Command1_Click();

  void escribirConsola(const QString& mensaje);
  void solicitarDatos();
  void enviarDatos(const QString& datos);
  // Handles one whole response; false when it was not a usable answer (status not 200,
  // "dato" that does not parse).
  bool procesarRespuesta(const QString& respuesta);
  void purgarEnviados();
  // Reads the number of failing records and emits fallidosContados; the tray tip names the
  // records set aside.
  void contarFallidos();

  // The timer and the socket of the cycle (a plain TCP connection unless cfg says TLS).
  QTimer timerOps;
  QSslSocket wskConection;

  // State, for the window and for tests.
  bool iniciado() const { return iniciado_; }
  const EstadoAgente& estado() const { return estado_; }
  QTimer& reintentoArranque() { return reintento_; }
  const QString& motivoFallo() const { return motivoFallo_; }
  bool modoSoporte() const { return modoSoporte_; }
  bool pausado() const { return !timerOps.isActive(); }
  Paso paso() const { return paso_; }
  Intercambio intercambio() const { return intercambio_; }
  Peticion peticion() const { return peticion_; }
  // An exchange holds the cycle (request sent, or failed after it).
  bool enEspera() const {
    return intercambio_ == Intercambio::Esperando || intercambio_ == Intercambio::Fallido;
  }
  // The last attempt failed and no exchange has ended well since.
  bool errorConexion() const {
    return intercambio_ == Intercambio::SinConexion || intercambio_ == Intercambio::FalloAlConectar ||
           intercambio_ == Intercambio::Fallido;
  }
  // A request waits for its connection.
  bool esperandoConexion() const {
    return intercambio_ == Intercambio::Conectando || intercambio_ == Intercambio::Conectado ||
           intercambio_ == Intercambio::FalloAlConectar;
  }
  int16_t operacionActual() const { return static_cast<int16_t>(paso_); }
  int16_t ticsEspera() const { return ticsEspera_; }
  const QString& datos() const { return datos_; }
  const QString& rutaBaseDatos() const { return rutaBaseDatos_; }
  DAO_Conexion* dao() { return dao_.get(); }
  ServiciosSincronizador* servicios() { return servicios_.get(); }
  ValoresPrograma& valores() { return valores_; }
  Reloj& reloj() { return reloj_; }
  Avisos& avisos() { return avisos_; }

 signals:
  void consolaVaciada();
  void datosCambiados(const QString& datos);  // the text of lblDatos
  void estadoSocketCambiado(int estado);      // the number shown in lblState
  void ventanaVisible(bool visible);          // support mode keeps the window shown
  void pausaCambiada(bool pausado);
  // Start-up succeeded (at load or at a later attempt).
  void arrancado();
  // The tick limit was reached and no exchange is in progress.
  void terminado();
  // After each apply pass and each change made from the failing records list.
  void fallidosContados(int reintentando, int apartados);

 private:
  void wskConection_Connect();
  void wskConection_DataArrival();
  void wskConection_Close();
  void wskConection_Error(QAbstractSocket::SocketError numero);
  void errorDeConexion(int numero, const QString& descripcion);
  // Gives up an exchange whose reply did not come in time.
  void respuestaVencida();

  // The rest of start-up once the database is open (or failed to open, fallo); hayBase: a
  // database path is known.
  void terminarArranque(QString fallo, bool hayBase);
  void fallarArranque(const QString& fallo);
  // What the database says about the site: identifier, name, writability, queue counts.
  void sondearBase();
  // A database error that means the file cannot be written notes it in the state.
  void anotarErrorBase(const ErrorVB& error);
  // Shows the state in the tray, logs a change of condition and keeps the state file.
  void actualizarEstado();
  void guardarEstado(bool ahora);
  QString rutaEstado() const;
  // Steps shared by the fetch and the send: connect, wait for the connection, send.
  // Adds the site's key, when the settings hold one; false when they cannot be read.
  // Opens a request to the server: its route r and the site's identifier.
  void empezarPeticion(const QString& r);
  bool agregarClave();
  void enviarPeticion(const QString& peticion);
  // Sets up TLS from the settings (CA file) before each connection; false when the CA
  // file named there cannot be used.
  bool prepararTLS();
  bool esperarConexion();
  // No exchange in progress and none waiting for its connection.
  bool libre() const {
    return intercambio_ == Intercambio::Libre || intercambio_ == Intercambio::SinConexion ||
           intercambio_ == Intercambio::Abandonado;
  }
  // The cycle stops waiting for the exchange (the socket is left as it is): Esperando becomes
  // Libre and Fallido SinConexion.
  void soltarIntercambio();
  // Closes the socket without raising the close event.
  void cerrarSocket();
  void abandonarRespuesta();
  void comprobarFin();
  // Runs f; a failure is written to the console and false returned, the cycle goes on.
  bool protegido(const QString& que, const std::function<void()>& f);

  ConfiguracionAgente cfg_;
  Avisos& avisos_;
  Reloj& reloj_;
  clsSystray& SysTray_;

  // Declared in construction order: the services use the database, which uses Funciones.
  std::unique_ptr<Funciones> funciones_;
  std::unique_ptr<DAO_Conexion> dao_;
  std::unique_ptr<clsHTTP> http_;
  ValoresPrograma valores_;
  std::unique_ptr<ServiciosSincronizador> servicios_;

  QString errorTLS_;      // why the last handshake failed, for the connection error
  QString claveEnviada_;  // the key in the request being sent, hidden in the console
  QString bufferRespuesta_;
  qint64 bytesRespuesta_ = 0;
  Paso paso_ = Paso::Obtener;
  Intercambio intercambio_ = Intercambio::Libre;
  Peticion peticion_ = Peticion::Ninguna;
  int16_t ticsEspera_ = 0;

  EstadoAgente estado_;
  VistaEstado vistaMostrada_;
  QString resumenAnotado_;
  QDateTime estadoGuardado_;
  QDateTime inicioIntercambio_;
  QTimer reintento_;
  bool errorBaseDesdeSondeo_ = false;
  bool falloEstadoAvisado_ = false;
  Bitacora* bitacora_ = nullptr;
  QWidget* ventana_ = nullptr;

  bool iniciado_ = false;
  bool modoSoporte_ = false;
  QString motivoFallo_;
  QString datos_;
  QString rutaBaseDatos_;
  int ticsRealizados_ = 0;
  bool terminado_ = false;
};
