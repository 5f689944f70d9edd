#include "hub/servidor_hub.h"

#include <sys/socket.h>

#include <algorithm>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTextStream>
#include <QTimer>

#include "core/conversiones.h"
#include "core/errores.h"
#include "hub/estado_hub.h"
#include "hub/peticion_hub.h"
#include "queue/envio_lotes.h"
#include "json/json.h"

namespace hub {

// State of one connection: it lives as a child of its socket and gives the address's
// connection back to the limiter when the socket goes.
class ConexionHub : public QObject {
 public:
  ConexionHub(QTcpSocket* s, ServidorHub& servidor, QString cliente)
      : QObject(s), socket(s), servidor_(servidor), cliente(std::move(cliente)) {
    reloj.start();
    plazo = servidor_.reloj_.elapsed() + servidor_.esperaPeticionMs_;
    ++servidor_.abiertas_;
    servidor_.conexiones_.insert(this);
  }
  ~ConexionHub() override {
    servidor_.conexiones_.remove(this);
    --servidor_.abiertas_;
    servidor_.limitador_.cerrarConexion(cliente);
  }
  QTcpSocket* socket;
  ServidorHub& servidor_;
  QString cliente;
  QByteArray recibido;
  bool respondida = false;
  bool vencida = false;  // dropped by the sweep, waiting for its socket to go
  QElapsedTimer reloj;
  qint64 plazo = 0;  // on the server's clock: the request is due, or, once answered, the close
};

namespace {

// A hash of no key anybody holds, made once, to check keys of unknown sites against.
const QString& hashSimulado() {
  static const QString hash = hashClave(nuevaClave());
  return hash;
}

QByteArray cuerpoJSONError(const QString& motivo) {
  return (QStringLiteral("{\"error\":\"") + escaparTextoJSON(motivo) + QStringLiteral("\"}")).toUtf8();
}

}  // namespace

void ServidorTcpHub::incomingConnection(qintptr descriptor) {
  // In clear text a plain socket: a TLS socket costs several times as much to set up, for
  // every request.
  QTcpSocket* socket = conTLS_ ? new QSslSocket(this) : new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  if (conTLS_) {
    auto* ssl = static_cast<QSslSocket*>(socket);
    ssl->setSslConfiguration(tls_);
    ssl->startServerEncryption();
  }
  addPendingConnection(socket);
}

ServidorHub::ServidorHub(AlmacenHub& almacen, Registro log, QObject* parent)
    : QObject(parent),
      almacen_(almacen),
      log_(std::move(log)),
      registro_(almacen.registro()),
      limiteCuerpo_(kCuerpoMaximo) {
  if (!log_) {
    log_ = [](const QString& linea) {
      QTextStream out(stdout);
      out << linea << Qt::endl;
    };
  }
  connect(&servidor_, &QTcpServer::newConnection, this, &ServidorHub::nuevaConexion);
  // One timer for every connection's time-outs, however many are open.
  reloj_.start();
  connect(&barrido_, &QTimer::timeout, this, &ServidorHub::barrer);
  barrido_.start(intervaloBarrido());
  // The last-seen notes go to the register in one write a second.
  connect(&anotaciones_, &QTimer::timeout, this, &ServidorHub::escribirVistos);
  anotaciones_.start(kIntervaloVistosMs);
}

int ServidorHub::intervaloBarrido() const {
  // A connection outlives its time-out by at most a quarter of the shorter one (or a second).
  return std::clamp(std::min(esperaPeticionMs_, esperaCierreMs_) / 4, 10, 1000);
}

void ServidorHub::setTiempos(int peticionMs, int cierreMs) {
  esperaPeticionMs_ = peticionMs;
  esperaCierreMs_ = cierreMs;
  barrido_.setInterval(intervaloBarrido());
}

void ServidorHub::barrer() {
  const qint64 ahora = reloj_.elapsed();
  // Aborting a socket can emit its signals at once: walk a copy.
  const QList<ConexionHub*> conexiones(conexiones_.cbegin(), conexiones_.cend());
  for (ConexionHub* c : conexiones) {
    if (c->vencida || c->plazo > ahora) continue;
    c->vencida = true;
    // Slow senders and silent connections alike: no complete request in time, no service.
    if (!c->respondida)
      log_(QStringLiteral("%1 %2 connection dropped: no complete request within %3 ms (%4 bytes received)")
               .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), c->cliente)
               .arg(esperaPeticionMs_)
               .arg(c->recibido.size()));
    c->socket->abort();
    c->socket->deleteLater();
  }
}

ServidorHub::~ServidorHub() {
  escribirVistos();
  // The connections go before the limiter and the register they report to.
  servidor_.close();
  const auto sockets = servidor_.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
  for (QTcpSocket* s : sockets) delete s;
}

bool ServidorHub::escuchar(const QHostAddress& direccion, quint16 puerto) {
  // Room for a chain's sites all connecting at once (after a restart, or on the same tick):
  // with the default of 50 the rest would wait a second for their connection to be retried.
  servidor_.setListenBacklogSize(kColaConexiones);
  return servidor_.listen(direccion, puerto);
}

bool ServidorHub::configurarTLS(const QString& certificado, const QString& clave, QString* error) {
  auto fallar = [error](const QString& motivo) {
    if (error) *error = motivo;
    return false;
  };
  if (!QSslSocket::supportsSsl()) return fallar(QStringLiteral("this Qt has no TLS backend"));
  const QList<QSslCertificate> cadena = QSslCertificate::fromPath(certificado, QSsl::Pem);
  if (cadena.isEmpty()) return fallar(QStringLiteral("no PEM certificate in %1").arg(certificado));
  QFile f(clave);
  if (!f.open(QIODevice::ReadOnly)) return fallar(QStringLiteral("cannot read %1: %2").arg(clave, f.errorString()));
  const QByteArray pem = f.readAll();
  QSslKey llave(pem, QSsl::Rsa, QSsl::Pem);
  if (llave.isNull()) llave = QSslKey(pem, QSsl::Ec, QSsl::Pem);
  if (llave.isNull()) return fallar(QStringLiteral("no RSA or EC private key in PEM form in %1").arg(clave));
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.setLocalCertificateChain(cadena);
  c.setPrivateKey(llave);
  c.setPeerVerifyMode(QSslSocket::VerifyNone);
  c.setProtocol(QSsl::TlsV1_2OrLater);
  servidor_.setTLS(c);
  return true;
}

bool ServidorHub::seguro() { return !abierto_ && registro_.haySitios(); }

void ServidorHub::nuevaConexion() {
  while (QTcpSocket* socket = servidor_.nextPendingConnection()) {
    const QString cliente = socket->peerAddress().toString();
    if (!limitador_.abrirConexion(cliente)) {
      // One line for the first refusal and then one per hundred, so that a flood cannot
      // fill the log.
      if (rechazadas_++ % 100 == 0)
        log_(QStringLiteral("%1 %2 connection refused: %3 connection(s) already open from this address (%4 refused so far)")
                 .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), cliente)
                 .arg(limitador_.conexiones(cliente))
                 .arg(rechazadas_));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto* c = new ConexionHub(socket, *this, cliente);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket); ssl && servidor_.conTLS()) {
      connect(ssl, &QSslSocket::sslErrors, c, [this, c](const QList<QSslError>& errores) {
        QStringList textos;
        for (const QSslError& e : errores) textos << e.errorString();
        log_(QStringLiteral("%1 %2 TLS error: %3")
                 .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), c->cliente, textos.join(QStringLiteral("; "))));
      });
    }

    // Replies with the socket still open for reading: the hub shuts down its sending side
    // and reads until the agent closes, so that a late byte (such as the CR LF after the
    // body) cannot turn the close into a reset that would cost the agent the reply. Over
    // TLS the close is the protocol's own, after the reply has gone.
    auto enviar = [this, c](const Respuesta& r) {
      c->respondida = true;
      ++atendidas_;
      registrar(c->cliente, r, c->reloj.elapsed());
      // Every reply tells the agent the largest request this hub takes.
      const QByteArray cabeceraLimite =
          QByteArray(kCabeceraLimiteCuerpo) + ": " + QByteArray::number(limiteCuerpo_) + "\r\n";
      c->socket->write(r.tipo.isEmpty()
                           ? respuestaHTTP(r.codigo, vb::aWindows1252(r.cuerpo), "text/plain; charset=windows-1252",
                                           r.cabeceras + cabeceraLimite)
                           : respuestaHTTP(r.codigo, r.bytes, r.tipo, r.cabeceras + cabeceraLimite));
      const bool tls = servidor_.conTLS();
      auto cerrarEscritura = [c, tls] {
        if (c->socket->bytesToWrite() > 0) return;
        if (tls) c->socket->disconnectFromHost();
        else if (c->socket->state() == QAbstractSocket::ConnectedState)
          ::shutdown(static_cast<int>(c->socket->socketDescriptor()), SHUT_WR);
      };
      auto* ssl = qobject_cast<QSslSocket*>(c->socket);
      if (tls && ssl) connect(ssl, &QSslSocket::encryptedBytesWritten, c, cerrarEscritura);
      else connect(c->socket, &QTcpSocket::bytesWritten, c, cerrarEscritura);
      QTimer::singleShot(0, c, [c] { c->socket->flush(); });
      c->plazo = reloj_.elapsed() + esperaCierreMs_;
    };

    connect(socket, &QTcpSocket::readyRead, c, [this, c, enviar] {
      const QByteArray datos = c->socket->readAll();
      if (c->respondida) return;  // what follows the request is read and dropped
      c->recibido += datos;
      const PeticionHub p = analizarPeticion(c->recibido, limiteCuerpo_);
      if (p.estado == PeticionHub::Estado::Incompleta) return;
      c->recibido.clear();
      c->recibido.squeeze();
      if (p.estado == PeticionHub::Estado::Invalida) {
        Respuesta r;
        r.codigo = p.codigoError;
        r.resumen = p.motivo;
        if (p.ruta == QLatin1String(kRutaRegistros) || p.ruta == QLatin1String(kRutaEstado)) {
          r.tipo = "application/json; charset=utf-8";
          r.bytes = cuerpoJSONError(p.motivo);
        } else {
          r.cuerpo = QStringLiteral("error=") + p.motivo + QStringLiteral("\r\n");
        }
        enviar(r);
        return;
      }
      enviar(atender(p, c->cliente));
    });
  }
}

ServidorHub::Respuesta ServidorHub::atender(const PeticionHub& p, const QString& direccion) {
  if (p.ruta == QLatin1String(kRutaAgente) && p.metodo == QLatin1String("POST"))
    return atender(vb::desdeWindows1252(p.cuerpo), Origen{claveAutorizacion(p.autorizacion), direccion});
  return atenderOperador(p, direccion);
}

bool ServidorHub::autorizarSitio(const QString& sitio, const RegistroSitios::ConsultaSitio& c, const Origen& origen,
                                 Respuesta& r) {
  if (abierto_ || !c.haySitios) return true;
  const std::optional<SitioHub>& s = c.sitio;
  // The requester learns only that its key was not accepted; the log and the register say
  // why (unknown site, revoked, wrong key).
  auto negar = [&](int codigo, const QString& motivo) {
    r.codigo = codigo;
    const QString visible = codigo == 403 ? QStringLiteral("the site key was not accepted") : motivo;
    r.cuerpo = QStringLiteral("error=") + visible + QStringLiteral("\r\n");
    r.resumen = QStringLiteral("refused: ") + motivo;
    if (codigo == 401) r.cabeceras = "WWW-Authenticate: Bearer realm=\"tamsel-hub\"\r\n";
    return false;
  };
  if (limitador_.bloqueada(origen.direccion))
    return negar(429, QStringLiteral("too many failed attempts from this address; try again later"));
  QString motivo;
  int codigo = 403;
  if (origen.clave.isEmpty()) {
    motivo = QStringLiteral("a site key is required");
    codigo = 401;
  } else if (!s) {
    // As long as a wrong key's check, so that the time taken does not tell which sites exist.
    verificarClave(origen.clave, hashSimulado());
    motivo = QStringLiteral("site not registered");
  } else if (s->revocado) {
    verificarClave(origen.clave, hashSimulado());
    motivo = QStringLiteral("the site's key has been revoked");
  } else if (!verificador_.verificar(origen.clave, s->clave)) {
    motivo = QStringLiteral("wrong site key");
  } else {
    return true;
  }
  limitador_.registrarFallo(origen.direccion);
  if (s) anotar(QStringLiteral("note the refusal"), [&] {
    registro_.anotarError(sitio, QStringLiteral("request from %1 refused: %2").arg(origen.direccion, motivo));
  });
  return negar(codigo, motivo);
}

ServidorHub::Respuesta ServidorHub::atender(const QString& cuerpo, const Origen& origen) {
  Respuesta r;
  const CamposFormulario f = leerFormulario(cuerpo);
  r.ruta = f.r;
  r.sitio = f.idSyA;
  auto error = [&r](int codigo, const QString& motivo) {
    r.codigo = codigo;
    r.cuerpo = QStringLiteral("error=") + motivo + QStringLiteral("\r\n");
    r.resumen = motivo;
    return r;
  };
  if (!f.tieneR) return error(400, QStringLiteral("no route (field r)"));
  const bool esGet = f.r == QLatin1String("servicio/getData");
  const bool esSet = f.r == QLatin1String("servicio/setData");
  if (!esGet && !esSet) return error(404, QStringLiteral("unknown route"));
  const QString sitio = vb::Trim(f.idSyA);
  if (sitio.isEmpty()) return error(400, QStringLiteral("no site identifier (field idSyA)"));
  if (sitio.contains(QLatin1String("::")) || sitio.contains(QLatin1Char('\r')) || sitio.contains(QLatin1Char('\n')))
    return error(400, QStringLiteral("malformed site identifier"));

  try {
    const RegistroSitios::ConsultaSitio enRegistro = registro_.consultarSitio(sitio);
    if (!autorizarSitio(sitio, enRegistro, origen, r)) return r;
    const bool registrado = enRegistro.sitio.has_value();
    if (registrado) anotarVisto(sitio, origen.direccion, 0);
    auto fallo = [&](int codigo, const QString& motivo) {
      if (registrado) anotar(QStringLiteral("note the error"), [&] { registro_.anotarError(sitio, motivo); });
      return error(codigo, motivo);
    };
    if (esGet) {
      int n = 0;
      qint64 ultimo = 0;
      const QString json = almacen_.getData(sitio, &n, &ultimo);
      if (registrado && n > 0) anotarVisto(sitio, origen.direccion, ultimo);
      r.cuerpo = QStringLiteral("dato=") + json + QStringLiteral("\r\n");
      r.resumen = QStringLiteral("%1 record(s) delivered").arg(n);
      return r;
    }
    if (!f.tieneDato) return fallo(400, QStringLiteral("no batch (field dato)"));
    const JsonValor lote = leerJSON(f.dato);
    const QString errores = getErroresJSON();
    if (!errores.isEmpty()) return fallo(400, QStringLiteral("malformed JSON: ") + errores.simplified());
    if (!lote.esArreglo()) return fallo(400, QStringLiteral("the batch is not a JSON list"));
    const ResultadoEnvio res = almacen_.setData(sitio, lote);
    r.cuerpo = QStringLiteral("dato=") + AlmacenHub::respuestaEnvio(res.aceptados) + QStringLiteral("\r\n");
    r.resumen = QStringLiteral("%1 record(s) received: %2 new, %3 already stored, %4 acknowledgement(s) applied")
                    .arg(lote.cantidad())
                    .arg(res.nuevos)
                    .arg(res.repetidos)
                    .arg(res.acuses);
    if (!res.rechazos.isEmpty()) {
      const QString rechazos = QStringLiteral("%1 refused (%2)").arg(res.rechazos.size()).arg(res.rechazos.join(QStringLiteral("; ")));
      r.resumen += QStringLiteral("; ") + rechazos;
      if (registrado) anotar(QStringLiteral("note the error"), [&] { registro_.anotarError(sitio, rechazos); });
    }
    return r;
  } catch (const ErrorVB& e) {
    return error(500, QStringLiteral("error %1: %2").arg(e.numero()).arg(e.descripcion()));
  } catch (const std::exception& e) {
    return error(500, QString::fromUtf8(e.what()));
  }
}

ServidorHub::Respuesta ServidorHub::atenderOperador(const PeticionHub& p, const QString& direccion) {
  Respuesta r;
  r.ruta = p.metodo + QLatin1Char(' ') + p.ruta;
  const bool pagina = p.ruta == QLatin1String(kRutaAgente);
  auto responder = [&r](int codigo, const QByteArray& tipo, const QByteArray& cuerpo, const QString& resumen) {
    r.codigo = codigo;
    r.tipo = tipo;
    r.bytes = cuerpo;
    r.resumen = resumen;
    return r;
  };
  auto error = [&](int codigo, const QString& motivo) {
    if (pagina)
      return responder(codigo, "text/plain; charset=utf-8", motivo.toUtf8() + '\n', motivo);
    return responder(codigo, "application/json; charset=utf-8", cuerpoJSONError(motivo), motivo);
  };

  try {
    if (limitador_.bloqueada(direccion))
      return error(429, QStringLiteral("too many failed attempts from this address; try again later"));
    const QString clave = claveAutorizacion(p.autorizacion);
    const std::optional<OperadorHub> op = clave.isEmpty() ? std::nullopt : registro_.operadorDeClave(clave);
    if (!op || !verificador_.verificar(clave, op->clave)) {
      if (!clave.isEmpty()) limitador_.registrarFallo(direccion);
      // A browser asks for the key again (any user name, the key as the password).
      r.cabeceras = pagina ? QByteArray("WWW-Authenticate: Basic realm=\"tamsel-hub\", charset=\"UTF-8\"\r\n")
                           : QByteArray("WWW-Authenticate: Bearer realm=\"tamsel-hub\"\r\n");
      return error(401, clave.isEmpty() ? QStringLiteral("an operator key is required")
                                        : QStringLiteral("refused: wrong operator key"));
    }
    r.sitio = QStringLiteral("operator %1").arg(op->id);

    if (p.ruta == QLatin1String(kRutaRegistros)) {
      QList<qint64> ids;
      try {
        almacen_.inyectar(QString::fromUtf8(p.cuerpo), &ids);
      } catch (const ErrorVB& e) {
        return error(400, e.descripcion());
      }
      QStringList textos;
      for (qint64 id : ids) textos << QString::number(id);
      return responder(200, "application/json; charset=utf-8",
                       QStringLiteral("{\"ids\":[%1]}").arg(textos.join(QLatin1Char(','))).toUtf8(),
                       QStringLiteral("%1 record(s) queued by %2").arg(ids.size()).arg(op->nombre));
    }
    escribirVistos();
    const EstadoHub e = leerEstado(almacen_, registro_, seguro(), QDateTime::currentDateTime());
    if (pagina)
      return responder(200, "text/html; charset=utf-8", paginaEstado(e), QStringLiteral("status page"));
    return responder(200, "application/json; charset=utf-8", estadoJSON(e), QStringLiteral("status"));
  } catch (const ErrorVB& e) {
    return error(500, QStringLiteral("error %1: %2").arg(e.numero()).arg(e.descripcion()));
  } catch (const std::exception& e) {
    return error(500, QString::fromUtf8(e.what()));
  }
}

void ServidorHub::anotarVisto(const QString& sitio, const QString& direccion, qint64 entregado) {
  RegistroSitios::VistoSitio& v = vistos_[sitio.toUpper()];
  v.idSyA = sitio;
  v.hora = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  v.direccion = direccion;
  v.ultimoEntregado = std::max(v.ultimoEntregado, entregado);
}

void ServidorHub::escribirVistos() {
  if (vistos_.isEmpty()) return;
  // A request costs no write of its own: what the sites' requests showed goes to the
  // register once a second (and before anybody reads it through this server). Notes that
  // cannot be written are logged and dropped; the next requests note them again.
  const QList<RegistroSitios::VistoSitio> vistos = vistos_.values();
  vistos_.clear();
  anotar(QStringLiteral("note the sites' last requests"), [&] { registro_.anotarVistos(vistos); });
}

void ServidorHub::anotar(const QString& que, const std::function<void()>& f) {
  // The register's notes never decide a request: a failure is logged and the answer stands.
  try {
    f();
  } catch (const std::exception& e) {
    const auto* vbe = dynamic_cast<const ErrorVB*>(&e);
    log_(QStringLiteral("%1 cannot %2: %3")
             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), que,
                  vbe ? vbe->descripcion() : QString::fromUtf8(e.what())));
  }
}

void ServidorHub::registrar(const QString& cliente, const Respuesta& r, qint64 milisegundos) {
  log_(QStringLiteral("%1 %2 %3 %4 -> %5 %6 (%7 ms)")
           .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), cliente,
                r.ruta.isEmpty() ? QStringLiteral("-") : r.ruta, r.sitio.isEmpty() ? QStringLiteral("-") : r.sitio)
           .arg(r.codigo)
           .arg(r.resumen, QString::number(milisegundos)));
}

}  // namespace hub
