// tamsel-hub: the central relay between the sites of a business.
//   tamsel-hub [--listen HOST:PORT] [--db PATH] [--open] [--tls-cert FILE --tls-key FILE]
//                                                   serve (default 127.0.0.1:8080, hub.sqlite)
//   tamsel-hub [--db PATH] --inject FILE            queue the records of a JSON file and exit
//   tamsel-hub [--db PATH] site ... | operator ...  manage the sites' and operators' keys
// --db takes a SQLite file or a PostgreSQL URI (postgresql://USER@HOST[:PORT]/DB); several
// hubs may serve one PostgreSQL database at once.
// When serving, the first line on standard output is "tamsel-hub listening on HOST:PORT";
// with port 0 it names the port chosen.
#include <sys/socket.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <csignal>
#include <memory>
#include <unistd.h>

#include "app/opciones_linea.h"
#include "core/errores.h"
#include "hub/admin_hub.h"
#include "hub/almacen_hub.h"
#include "hub/peticion_hub.h"
#include "hub/avisos_hub.h"
#include "hub/servidor_hub.h"

namespace {

int tuberiaSenal[2] = {-1, -1};

void alRecibirSenal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(tuberiaSenal[1], &c, 1);
}

const char* const kUso =
    "Usage:\n"
    "  tamsel-hub [--listen HOST:PORT] [--db PATH] [--open] [--tls-cert FILE --tls-key FILE]\n"
    "             [--request-timeout-ms N] [--connections-per-address N]\n"
    "             [--max-body BYTES] [--max-fetch-bytes BYTES]\n"
    "  tamsel-hub [--db PATH] --inject FILE\n"
    "  tamsel-hub [--db PATH] site add CLIENT BRANCH [--name TEXT]\n"
    "  tamsel-hub [--db PATH] site list | site revoke ID | site rotate ID\n"
    "  tamsel-hub [--db PATH] operator add [--name TEXT] | operator list | operator revoke ID\n"
    "--db takes a SQLite file or a PostgreSQL URI: postgresql://USER[:PASSWORD]@HOST[:PORT]/DB\n"
    "Defaults: --listen 127.0.0.1:8080 --db hub.sqlite --request-timeout-ms 60000\n"
    "          --connections-per-address 32 --max-body 67108864 (64 MiB, the largest request body\n"
    "          taken) --max-fetch-bytes 8388608 (8 MiB, the most one fetch hands out)\n"
    "  tamsel-hub --help | --version\n"
    "Once a site is registered the hub asks every site for its key, unless --open is given.\n";

bool leerEntero(const QString& texto, int minimo, int& valor) {
  bool ok = false;
  valor = texto.toInt(&ok);
  return ok && valor >= minimo;
}

// A positive byte count, at most 64 MiB (the agent's reply limit).
bool leerBytes(const QString& texto, qint64& bytes) {
  bool ok = false;
  const qint64 n = texto.toLongLong(&ok);
  if (!ok || n <= 0 || n > hub::kCuerpoMaximo) return false;
  bytes = n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);

  QString escucha = QStringLiteral("127.0.0.1:8080");
  QString ruta = QStringLiteral("hub.sqlite");
  QString inyectar, certificado, claveTLS;
  QStringList administracion;
  bool abierto = false;
  int esperaPeticionMs = 60000;
  hub::LimitesHub limites;
  qint64 maximoCuerpo = hub::kCuerpoMaximo;
  qint64 maximoEntrega = hub::kBytesPorEntrega;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool conValor = i + 1 < args.size();
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      out << kUso;
      return 0;
    } else if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
      out << "tamsel-hub " << kVersionPrograma << "\n";
      return 0;
    } else if (a == QLatin1String("site") || a == QLatin1String("operator")) {
      administracion = args.mid(i);
      break;
    } else if (a == QLatin1String("--open")) {
      abierto = true;
    } else if (a == QLatin1String("--tls-cert") && conValor) {
      certificado = args[++i];
    } else if (a == QLatin1String("--tls-key") && conValor) {
      claveTLS = args[++i];
    } else if (a == QLatin1String("--request-timeout-ms") && conValor) {
      if (!leerEntero(args[++i], 1, esperaPeticionMs)) {
        err << "tamsel-hub: --request-timeout-ms wants a positive number of milliseconds\n";
        return 2;
      }
    } else if (a == QLatin1String("--connections-per-address") && conValor) {
      if (!leerEntero(args[++i], 1, limites.conexionesPorDireccion)) {
        err << "tamsel-hub: --connections-per-address wants a positive number\n";
        return 2;
      }
    } else if (a == QLatin1String("--listen") && conValor) {
      escucha = args[++i];
    } else if (a == QLatin1String("--db") && conValor) {
      ruta = args[++i];
    } else if (a == QLatin1String("--inject") && conValor) {
      inyectar = args[++i];
    } else if (a == QLatin1String("--max-body") && conValor && leerBytes(args[i + 1], maximoCuerpo)) {
      ++i;
    } else if (a == QLatin1String("--max-fetch-bytes") && conValor && leerBytes(args[i + 1], maximoEntrega)) {
      ++i;
    } else {
      err << "tamsel-hub: unexpected argument " << a << "\n" << kUso;
      return 2;
    }
  }

  if (certificado.isEmpty() != claveTLS.isEmpty()) {
    err << "tamsel-hub: --tls-cert and --tls-key go together\n";
    return 2;
  }

  hub::AvisosHub avisos;
  try {
    std::unique_ptr<hub::AlmacenHub> almacen = hub::abrirAlmacenHub(ruta, avisos);
    almacen->setBytesPorEntrega(maximoEntrega);

    if (!administracion.isEmpty()) {
      return hub::administrar(almacen->registro(), administracion, out, err);
    }

    if (!inyectar.isEmpty()) {
      QFile f(inyectar);
      if (!f.open(QIODevice::ReadOnly)) {
        err << "tamsel-hub: cannot read " << inyectar << ": " << f.errorString() << Qt::endl;
        return 1;
      }
      const int n = almacen->inyectar(QString::fromUtf8(f.readAll()));
      out << "tamsel-hub: queued " << n << " record(s) from " << inyectar << " in " << almacen->descripcion() << Qt::endl;
      return 0;
    }

    const qsizetype dosPuntos = escucha.lastIndexOf(QLatin1Char(':'));
    bool puertoOk = false;
    const uint puerto = dosPuntos > 0 ? escucha.mid(dosPuntos + 1).toUInt(&puertoOk) : 0;
    QHostAddress direccion(dosPuntos > 0 ? escucha.left(dosPuntos) : QString());
    if (!puertoOk || puerto > 65535 || direccion.isNull()) {
      err << "tamsel-hub: --listen wants HOST:PORT with a numeric address, not " << escucha << Qt::endl;
      return 2;
    }

    hub::ServidorHub servidor(*almacen);
    servidor.setLimiteCuerpo(maximoCuerpo);
    servidor.setModoAbierto(abierto);
    servidor.setLimites(limites);
    servidor.setTiempos(esperaPeticionMs, 10000);
    if (!certificado.isEmpty()) {
      QString error;
      if (!servidor.configurarTLS(certificado, claveTLS, &error)) {
        err << "tamsel-hub: cannot serve TLS: " << error << Qt::endl;
        return 1;
      }
    }
    if (!servidor.escuchar(direccion, static_cast<quint16>(puerto))) {
      err << "tamsel-hub: cannot listen on " << escucha << ": " << servidor.errorString() << Qt::endl;
      return 1;
    }

    // SIGTERM and SIGINT end the event loop, so that the database closes cleanly.
    std::unique_ptr<QSocketNotifier> notificador;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, tuberiaSenal) == 0) {
      notificador = std::make_unique<QSocketNotifier>(tuberiaSenal[0], QSocketNotifier::Read);
      QObject::connect(notificador.get(), &QSocketNotifier::activated, &app, [&app] { app.quit(); });
      std::signal(SIGTERM, alRecibirSenal);
      std::signal(SIGINT, alRecibirSenal);
    }

    out << "tamsel-hub listening on " << servidor.direccion().toString() << ':' << servidor.puerto()
        << " (database " << almacen->descripcion() << (certificado.isEmpty() ? ", clear text" : ", TLS")
        << (servidor.seguro() ? ", site keys required" : ", open: no site keys checked") << ")" << Qt::endl;
    // The exact value an agent needs: its own default is port 80.
    const QString anfitrion = servidor.direccion().protocol() == QAbstractSocket::IPv6Protocol
                                  ? QStringLiteral("[%1]").arg(servidor.direccion().toString())
                                  : servidor.direccion().toString();
    out << "agents connect with: tamsel-sync --server " << (certificado.isEmpty() ? "" : "https://") << anfitrion << ':'
        << servidor.puerto() << Qt::endl;
    const int rc = app.exec();
    out << "tamsel-hub stopped after " << servidor.atendidas() << " request(s)" << Qt::endl;
    return rc;
  } catch (const ErrorVB& e) {
    err << "tamsel-hub: " << e.descripcion() << Qt::endl;
    return 1;
  } catch (const std::exception& e) {
    err << "tamsel-hub: " << e.what() << Qt::endl;
    return 1;
  }
}
