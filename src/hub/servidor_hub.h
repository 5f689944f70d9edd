// ServidorHub: the relay's HTTP/1.0 server on the Qt event loop, in clear text or TLS.
//
// Agents: each connection carries one POST "/" with the form fields "r", "idSyA" and "dato";
// the reply is status 200 with a body line "dato=" followed by JSON, and the hub closes the
// connection, which is what tells the agent that the reply is complete. In secure mode (the
// default once any site is registered) the request must carry the site's key in an
// "Authorization: Bearer KEY" header; without it the answer is 401, with a wrong key 403,
// and nothing changes. Failed attempts are logged and, past a number per address within a
// window, answered 429 without being checked.
//
// Operators (always with an operator key, Bearer or Basic): POST "/api/records" queues a
// JSON list of records all or nothing and answers their hub ids; GET "/status" answers the
// sites' status as JSON and GET "/" as an HTML page.
//
// Hostile traffic: a connection that has not sent a complete request within the request
// time-out is dropped, whatever it sends meanwhile; a request line, header block or body
// over its limit is refused as soon as it shows; an address holding its share of
// connections gets no more. One line per request goes to the log.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "hub/almacen_hub.h"
#include "hub/claves_hub.h"
#include "hub/limitador_hub.h"
#include "hub/registro_sitios.h"

namespace hub {

struct PeticionHub;
class ConexionHub;

// The listening socket: hands out QSslSocket connections that start their server handshake
// when TLS is configured, plain ones otherwise.
class ServidorTcpHub : public QTcpServer {
  Q_OBJECT
 public:
  using QTcpServer::QTcpServer;
  void setTLS(const QSslConfiguration& c) { tls_ = c; conTLS_ = true; }
  bool conTLS() const { return conTLS_; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  QSslConfiguration tls_;
  bool conTLS_ = false;
};

class ServidorHub : public QObject {
  Q_OBJECT
 public:
  using Registro = std::function<void(const QString& linea)>;

  // log receives one line per request; by default the lines go to standard output.
  explicit ServidorHub(AlmacenHub& almacen, Registro log = {}, QObject* parent = nullptr);
  ~ServidorHub() override;

  // Starts listening; port 0 picks a free one. False (with errorString) when it cannot.
  bool escuchar(const QHostAddress& direccion, quint16 puerto);
  quint16 puerto() const { return servidor_.serverPort(); }
  QHostAddress direccion() const { return servidor_.serverAddress(); }
  QString errorString() const { return servidor_.errorString(); }
  void cerrar() { servidor_.close(); }

  // Serves TLS with the certificate (PEM, possibly followed by its chain) and private key
  // (PEM) files. False, with the reason in error, when they cannot be read or do not match.
  bool configurarTLS(const QString& certificado, const QString& clave, QString* error);
  // Open mode: no key is asked of the sites even when some are registered.
  void setModoAbierto(bool abierto) { abierto_ = abierto; }
  bool seguro();

  void setLimiteCuerpo(qint64 bytes) { limiteCuerpo_ = bytes; }
  void setLimites(const LimitesHub& l) { limitador_.setLimites(l); }
  // A connection must deliver a complete request within peticionMs; after the reply the hub
  // waits cierreMs for the client to close.
  void setTiempos(int peticionMs, int cierreMs);
  int atendidas() const { return atendidas_; }
  int abiertas() const { return abiertas_; }
  // The register, with the last-seen notes held in memory written first.
  RegistroSitios& registro() {
    escribirVistos();
    return registro_;
  }
  // Connections a burst may open before the hub accepts them: a chain's sites at once.
  static constexpr int kColaConexiones = 4096;
  // How often the sites' last requests and deliveries, held in memory, go to the register.
  static constexpr int kIntervaloVistosMs = 1000;

  struct Respuesta {
    int codigo = 200;
    QString cuerpo;       // the reply body, for the agent's routes (sent as Windows-1252)
    QByteArray tipo;      // when set, bytes is the body and this its Content-Type
    QByteArray bytes;
    QByteArray cabeceras; // extra header lines, each ended by CR LF
    QString ruta;         // the "r" field or the resource, for the log
    QString sitio;        // the "idSyA" field or the operator, for the log
    QString resumen;      // what the request did, for the log
  };
  // Who sent a request: the key it presented and its address.
  struct Origen {
    QString clave;
    QString direccion;
  };
  // Answers one complete agent form body; public so that the benchmark and the tests can
  // drive it without a socket.
  Respuesta atender(const QString& cuerpo, const Origen& origen = {});
  // Answers one complete request of any route.
  Respuesta atender(const PeticionHub& p, const QString& direccion);

 private:
  friend class ConexionHub;
  void nuevaConexion();
  Respuesta atenderOperador(const PeticionHub& p, const QString& direccion);
  // Checks a site's key in secure mode; fills r with the refusal and returns false when the
  // request may not go on.
  bool autorizarSitio(const QString& sitio, const RegistroSitios::ConsultaSitio& c, const Origen& origen, Respuesta& r);
  void anotar(const QString& que, const std::function<void()>& f);
  void registrar(const QString& cliente, const Respuesta& r, qint64 milisegundos);
  // Drops the connections whose request or close is overdue.
  void barrer();
  int intervaloBarrido() const;
  // Notes in memory a registered site's request, and the last hub id a fetch handed it
  // (0: none); escribirVistos writes what was noted, in one unit.
  void anotarVisto(const QString& sitio, const QString& direccion, qint64 entregado);
  void escribirVistos();

  AlmacenHub& almacen_;
  Registro log_;
  RegistroSitios& registro_;
  VerificadorClaves verificador_;
  LimitadorHub limitador_;  // before servidor_: closing connections report to it
  ServidorTcpHub servidor_;
  qint64 limiteCuerpo_;
  int esperaPeticionMs_ = 60000;
  int esperaCierreMs_ = 10000;
  bool abierto_ = false;
  int atendidas_ = 0;
  int abiertas_ = 0;
  int rechazadas_ = 0;
  QElapsedTimer reloj_;
  QSet<ConexionHub*> conexiones_;
  QTimer barrido_;
  QHash<QString, RegistroSitios::VistoSitio> vistos_;  // by upper-case site identifier
  QTimer anotaciones_;
};

}  // namespace hub
