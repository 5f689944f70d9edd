// The agent's key and TLS: with the setting "Clave Servidor" the request carries it in an
// Authorization header (and the console never shows it); with https:// the agent talks TLS
// to a real hub, verifying its certificate against the CA file of "Certificado CA Servidor";
// a certificate it cannot verify, or a CA file it cannot read, is a connection error and
// nothing is sent.
#include <gtest/gtest.h>

#include "agente_prueba.h"
#include "support/ca_prueba.h"
#include "support/hub_prueba.h"

namespace {

void fijarAjuste(AgentePrueba& a, const QString& nombre, const QString& valor) {
  a.base.dao().comandoDatos(QStringLiteral("INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES (?, ?)"), {nombre, valor});
}

// A hub in this process, with TLS from the authority's files and the agent's site
// registered; its key goes to the agent's settings.
struct HubTLS : HubPrueba {
  HubTLS(AgentePrueba& a, const QString& certificado, const QString& clave) {
    QString error;
    EXPECT_TRUE(servidor->configurarTLS(certificado, clave, &error)) << error.toStdString();
    EXPECT_TRUE(escuchar());
    const QString sitio = a.base.sitio();
    fijarAjuste(a, QStringLiteral("Clave Servidor"), servidor->registro().agregarSitio(sitio.left(10), sitio.mid(10), QString()));
  }
};

}  // namespace

TEST(IntercambioSeguro, LaClaveVaEnUnaCabeceraYNoSeMuestra) {
  AgentePrueba a;
  const QString clave = QStringLiteral("k3y-de_prueba");
  fijarAjuste(a, QStringLiteral("Clave Servidor"), QStringLiteral("  ") + clave + QStringLiteral(" "));
  a.iniciar();
  a.tic();
  ASSERT_EQ(a.servidor.peticiones.size(), 1);
  const QString cuerpo = QStringLiteral("r=servicio/getData&idSyA=") + a.base.sitio();
  EXPECT_EQ(a.servidor.peticiones[0],
            vb::aWindows1252(QStringLiteral("POST / HTTP/1.0\r\nAuthorization: Bearer %1\r\nHost: 127.0.0.1\r\n"
                                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %2\r\n\r\n")
                                 .arg(clave)
                                 .arg(cuerpo.size()) +
                             cuerpo + QStringLiteral("\r\n")));
  EXPECT_FALSE(a.avisos.consola.join(QString()).contains(clave));
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Authorization: Bearer ********")));
}

TEST(IntercambioSeguro, TLSVerificadoContraElArchivoCA) {
  CaPrueba ca;
  ASSERT_TRUE(ca.valida()) << ca.error().toStdString();
  AgentePrueba a;
  HubTLS hub(a, ca.certificado(), ca.clave());
  fijarAjuste(a, QStringLiteral("Certificado CA Servidor"), ca.ca());
  auto c = a.configuracion();
  c.tls = true;
  c.puerto = hub.servidor->puerto();
  // Something for the hub to deliver, so that the answer is seen to arrive.
  hub.almacen->inyectar(QStringLiteral("{\"Destino\":\"%1\",\"Tabla\":\"24\",\"Campo2\":\"07/12/2026\",\"Campo3\":\"110505\","
                                       "\"Campo5\":\"Por TLS\",\"Campo6\":\"1\"}")
                            .arg(a.base.sitio()));
  auto& agente = a.iniciar(c);
  a.tic();
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado) << a.avisos.consola.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Campo5 = 'Por TLS'")), 1);
  EXPECT_EQ(hub.servidor->atendidas(), 1);
  EXPECT_FALSE(agente.errorConexion());
}

TEST(IntercambioSeguro, CertificadoNoVerificableEsErrorDeConexionSinEnviarNada) {
  CaPrueba ca;
  ASSERT_TRUE(ca.valida()) << ca.error().toStdString();
  struct Caso {
    const char* nombre;
    bool ajeno;         // the hub shows a certificate of another authority
    QString archivoCA;  // the agent's setting
    QString mensaje;
  };
  const Caso casos[] = {
      {"certificate of an unknown authority", true, ca.ca(), QStringLiteral("No se pudo verificar el certificado del servidor 127.0.0.1:")},
      {"no CA file: the system's store does not know the test authority", false, QString(),
       QStringLiteral("No se pudo verificar el certificado del servidor 127.0.0.1:")},
      {"CA file that does not exist", false, QStringLiteral("/no/existe/ca.pem"),
       QStringLiteral("No se pudo leer el certificado de autoridad \"/no/existe/ca.pem\"")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    AgentePrueba a;
    HubTLS hub(a, caso.ajeno ? ca.certificadoAjeno() : ca.certificado(), caso.ajeno ? ca.claveAjena() : ca.clave());
    if (!caso.archivoCA.isEmpty()) fijarAjuste(a, QStringLiteral("Certificado CA Servidor"), caso.archivoCA);
    auto c = a.configuracion();
    c.tls = true;
    c.puerto = hub.servidor->puerto();
    auto& agente = a.iniciar(c);
    a.tic();
    EXPECT_TRUE(a.avisos.consolaContiene(caso.mensaje)) << a.avisos.consola.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
    EXPECT_EQ(hub.servidor->atendidas(), 0);
    EXPECT_FALSE(agente.enEspera());
    // The cycle goes on.
    a.tic();
    EXPECT_EQ(agente.operacionActual(), 2);
  }
}
