// The hub in secure mode over real sockets on 127.0.0.1: a site's requests need its own key;
// a third party with a guessed identifier gets nothing and acknowledges nothing; repeated
// failures from one address are refused unchecked; operators post records all or nothing
// and read the status as JSON and as a page; TLS with a throwaway authority.
#include <gtest/gtest.h>

#include "support/cliente_hub.h"
#include "hub/almacen_hub.h"
#include "hub/servidor_hub.h"
#include "json/json.h"
#include "support/ca_prueba.h"
#include "support/hub_prueba.h"

using namespace prueba_hub;

namespace {

// With SetUp's registrations, these are branches "00001" and "00002" of "EMPRESA001", whose keys
// are clave1_ and clave2_.
const QString kSitio1 = QStringLiteral("EMPRESA00100001");
const QString kSitio2 = QStringLiteral("EMPRESA00100002");

// A single record object from the first site to destino, without brackets; setData wraps it in a
// list.
QString registro(const QString& destino, int id, const QString& nombre) {
  return QStringLiteral("{\"id\":\"%1\",\"Servicio\":\"2\",\"Tabla\":\"2\",\"Origen\":\"%2\",\"Destino\":\"%3\",\"Funcion\":\"A\","
                        "\"Enviado\":\"0\",\"Campo1\":\"3\",\"Campo2\":\"%4\"}")
      .arg(id)
      .arg(kSitio1, destino, nombre);
}

// An acknowledgement sent by sitio: Servicio and Tabla are 0, it goes to the all-zero identifier,
// and Campo1 holds the hub's id for the record it confirms.
QString acuse(const QString& sitio, int id, qint64 idHub) {
  return QStringLiteral("{\"id\":\"%1\",\"Servicio\":\"0\",\"Tabla\":\"0\",\"Origen\":\"%2\",\"Destino\":\"000000000000000\","
                        "\"Funcion\":\"A\",\"Enviado\":\"0\",\"Campo1\":\"%3\"}")
      .arg(id)
      .arg(sitio)
      .arg(idHub);
}

QString getData(const QString& sitio) { return QStringLiteral("r=servicio/getData&idSyA=") + sitio; }
QString setData(const QString& sitio, const QString& lote) {
  // Builds the agent form body. lote is placed raw between brackets, so it may hold one object or
  // several separated by commas.
  return QStringLiteral("r=servicio/setData&idSyA=") + sitio + QStringLiteral("&dato=[") + lote + QLatin1Char(']');
}

class ServidorSeguro : public ::testing::Test {
 protected:
  // Each registration returns the new key; the tests keep these keys to act as the sites or the
  // operator.
  void SetUp() override {
    clave1_ = servidor_->registro().agregarSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00001"), QStringLiteral("Sede Centro"));
    clave2_ = servidor_->registro().agregarSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00002"), QStringLiteral("Sede Norte"));
    operador_ = servidor_->registro().agregarOperador(QStringLiteral("Tienda web"));
  }
  // Each test sets its limits, mode or TLS before calling this.
  void escuchar() { ASSERT_TRUE(servidor_->escuchar(QHostAddress::LocalHost, 0)); }
  // ca, when given, is the certificate the client trusts for TLS; left empty, the request goes in
  // clear text.
  RespuestaHub agente(const QString& cuerpo, const QString& clave, const QString& ca = {}) {
    return intercambiar(servidor_->puerto(), peticionAgente(cuerpo, clave), ca);
  }
  // Returns the first line of the body with its first five characters, "dato=", dropped.
  QString dato(const RespuestaHub& r) { return vb::desdeWindows1252(r.cuerpo).section(QStringLiteral("\r\n"), 0, 0).mid(5); }

  HubPrueba hub_;
  // These references bind into hub_ after it is built, because hub_ is declared before them.
  std::unique_ptr<hub::AlmacenHub>& almacen_ = hub_.almacen;
  std::unique_ptr<hub::ServidorHub>& servidor_ = hub_.servidor;
  QStringList& log_ = hub_.log;
  QString clave1_, clave2_, operador_;
};

}  // namespace

TEST_F(ServidorSeguro, CadaSitioSoloConSuClave) {
  // The second value, 100, is far above the number of failures this test provokes, so the address
  // is never refused the way it is when that value is 3.
  servidor_->setLimites({32, 100, 60000});
  escuchar();
  ASSERT_TRUE(servidor_->seguro());
  ASSERT_EQ(agente(setData(kSitio1, registro(kSitio2, 11, QStringLiteral("Ana"))), clave1_).codigo, 200);
  ASSERT_EQ(almacen_->pendientes(kSitio2), 1);

  struct Caso {
    const char* nombre;
    QString cuerpo, clave;
    int codigo;
  };
  // The record queued above is the only one, so its hub id is 1; the acknowledgements below name
  // it.
  const qint64 idHub = 1;
  // Every case is refused: 401 when no key is sent, 403 when a key is sent that is not the site's
  // own.
  const Caso casos[] = {
      {"fetch without a key", getData(kSitio2), QString(), 401},
      {"fetch with a guessed key", getData(kSitio2), QStringLiteral("adivinada"), 403},
      {"fetch with another site's key", getData(kSitio2), clave1_, 403},
      {"fetch of an unregistered site", getData(QStringLiteral("EMPRESA00100009")), clave1_, 403},
      {"acknowledgement without a key", setData(kSitio2, acuse(kSitio2, 5, idHub)), QString(), 401},
      {"acknowledgement with another site's key", setData(kSitio2, acuse(kSitio2, 5, idHub)), clave1_, 403},
      {"send with another site's key", setData(kSitio2, registro(kSitio1, 12, QStringLiteral("x"))), clave1_, 403},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const RespuestaHub r = agente(c.cuerpo, c.clave);
    EXPECT_EQ(r.codigo, c.codigo);
    EXPECT_TRUE(r.cerrada);
    // No refused answer may contain the queued name.
    EXPECT_FALSE(r.cuerpo.contains("Ana"));
    // Neither queue changes: the record for the second site stays, and nothing reaches the first
    // site.
    EXPECT_EQ(almacen_->pendientes(kSitio2), 1);
    EXPECT_EQ(almacen_->pendientes(kSitio1), 0);
    // Every refusal is logged with the client's address.
    EXPECT_TRUE(log_.last().contains(QStringLiteral("127.0.0.1"))) << log_.last().toStdString();
  }
  // A request with no key is answered with a challenge for a Bearer token.
  EXPECT_TRUE(agente(getData(kSitio2), QString()).cabeceras.contains("WWW-Authenticate: Bearer"));
  // The answer does not tell an unregistered site from a wrong key; the log does.
  EXPECT_EQ(agente(getData(QStringLiteral("EMPRESA00100009")), clave1_).cuerpo, agente(getData(kSitio2), clave1_).cuerpo);
  EXPECT_TRUE(log_.join(QLatin1Char('\n')).contains(QStringLiteral("refused: site not registered")));

  // The site with its own key gets its record and acknowledges it.
  RespuestaHub r = agente(getData(kSitio2), clave2_);
  ASSERT_EQ(r.codigo, 200);
  EXPECT_TRUE(r.cuerpo.contains("Ana"));
  // The acknowledgement, sent with the site's own key, removes the record from its queue.
  r = agente(setData(kSitio2, acuse(kSitio2, 5, idHub)), clave2_);
  ASSERT_EQ(r.codigo, 200);
  EXPECT_EQ(almacen_->pendientes(kSitio2), 0);

  // The register remembers what went wrong for the site, with the address.
  const auto s2 = servidor_->registro().buscarSitio(kSitio2);
  // The refusals earlier in this test left their trace on the site's register entry.
  EXPECT_TRUE(s2->ultimoError.contains(QStringLiteral("request from 127.0.0.1 refused")));
  EXPECT_EQ(s2->ultimaDireccion, QStringLiteral("127.0.0.1"));

  // Revoked, the key no longer works; rotated, only the new one does.
  servidor_->registro().revocarSitio(s2->id);
  EXPECT_EQ(agente(getData(kSitio2), clave2_).codigo, 403);
  const QString nueva = servidor_->registro().rotarSitio(s2->id);
  EXPECT_EQ(agente(getData(kSitio2), clave2_).codigo, 403);
  EXPECT_EQ(agente(getData(kSitio2), nueva).codigo, 200);
}

TEST_F(ServidorSeguro, FallosRepetidosDeUnaDireccionSeRechazanSinComprobar) {
  // Allows three failed attempts from one address.
  servidor_->setLimites({32, 3, 60000});
  escuchar();
  // Three wrong keys, each refused with 403.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(agente(getData(kSitio1), QStringLiteral("mala%1").arg(i)).codigo, 403);
  // Now even the right key waits for the window to pass: the address is refused unchecked.
  const RespuestaHub r = agente(getData(kSitio1), clave1_);
  // The answer is 429 although the key is right, because the address is refused before its key is
  // looked at.
  EXPECT_EQ(r.codigo, 429);
  EXPECT_TRUE(log_.last().contains(QStringLiteral("too many failed attempts"))) << log_.last().toStdString();
}

TEST_F(ServidorSeguro, ModoAbiertoNoPideClaves) {
  // Set before listening; from then on the registered keys are not asked for.
  servidor_->setModoAbierto(true);
  escuchar();
  EXPECT_FALSE(servidor_->seguro());
  EXPECT_EQ(agente(setData(kSitio1, registro(kSitio2, 11, QStringLiteral("Ana"))), QString()).codigo, 200);
  // Any key, even a made-up one, is accepted.
  EXPECT_EQ(agente(getData(kSitio2), QStringLiteral("cualquiera")).codigo, 200);
}

TEST_F(ServidorSeguro, OperadorEnviaRegistrosTodoONada) {
  escuchar();
  // Operator records carry only Destino, Tabla and Campo1, and travel as UTF-8 JSON, unlike the
  // agent's Windows-1252 form body.
  const QByteArray pedido = QStringLiteral("[{\"Destino\":\"%1\",\"Tabla\":\"22\",\"Campo1\":\"Pedido web\"},"
                                           "{\"Destino\":\"%1\",\"Tabla\":\"22\",\"Campo1\":\"Se\u00f1ora Pe\u00f1a\"}]")
                                .arg(kSitio1)
                                .toUtf8();
  struct Caso {
    const char* nombre;
    QByteArray peticion;
    int codigo;
  };
  // Every bad case must answer with a JSON error object and leave the first site's queue empty. A
  // site key on the operator API gets 401, not 403. The third record, with an empty Destino, is
  // added by replacing the closing bracket, and its rejection must drop the two good records with
  // it.
  const Caso malos[] = {
      {"no key", peticionOperador("POST", "/api/records", pedido), 401},
      {"a site's key", peticionOperador("POST", "/api/records", pedido, clave1_), 401},
      {"a guessed operator key", peticionOperador("POST", "/api/records", pedido, QStringLiteral("1.adivinada")), 401},
      {"a bad record among good ones",
       peticionOperador("POST", "/api/records", pedido.chopped(1) + ",{\"Destino\":\"\",\"Tabla\":\"22\"}]", operador_), 400},
      {"not JSON", peticionOperador("POST", "/api/records", "[{\"Destino\":", operador_), 400},
      {"GET of the API", peticionOperador("GET", "/api/records", {}, operador_), 405},
  };
  for (const Caso& c : malos) {
    SCOPED_TRACE(c.nombre);
    const RespuestaHub r = intercambiar(servidor_->puerto(), c.peticion);
    EXPECT_EQ(r.codigo, c.codigo);
    EXPECT_TRUE(r.cuerpo.startsWith("{\"error\":")) << r.cuerpo.toStdString();
    EXPECT_EQ(almacen_->pendientes(kSitio1), 0);
  }

  const RespuestaHub r = intercambiar(servidor_->puerto(), peticionOperador("POST", "/api/records", pedido, operador_));
  // The answer lists one hub id per record, increasing in the order the records were sent.
  ASSERT_EQ(r.codigo, 200) << r.cuerpo.toStdString();
  EXPECT_TRUE(r.cabeceras.contains("Content-Type: application/json"));
  const JsonValor v = leerJSON(QString::fromUtf8(r.cuerpo));
  ASSERT_TRUE(getErroresJSON().isEmpty());
  const JsonValor* ids = v.miembro(QStringLiteral("ids"));
  ASSERT_TRUE(ids && ids->cantidad() == 2);
  EXPECT_LT(ids->elementos()[0].aTexto().toLongLong(), ids->elementos()[1].aTexto().toLongLong());
  EXPECT_EQ(almacen_->pendientes(kSitio1), 2);
  // Delivered to the site intact.
  const JsonValor entregados = leerJSON(dato(agente(getData(kSitio1), clave1_)));
  ASSERT_EQ(entregados.cantidad(), 2);
  EXPECT_EQ(entregados.elementos()[1].miembro(QStringLiteral("Campo1"))->aTexto(), QStringLiteral("Se\u00f1ora Pe\u00f1a"));
}

TEST_F(ServidorSeguro, EstadoEnJSONYEnPagina) {
  escuchar();
  // Two records go from the first site to the second, the second site fetches them once without
  // acknowledging, and then a wrong key is tried for it.
  ASSERT_EQ(agente(setData(kSitio1, registro(kSitio2, 11, QStringLiteral("Ana"))), clave1_).codigo, 200);
  ASSERT_EQ(agente(setData(kSitio1, registro(kSitio2, 12, QStringLiteral("Luis"))), clave1_).codigo, 200);
  ASSERT_EQ(agente(getData(kSitio2), clave2_).codigo, 200);
  ASSERT_EQ(agente(getData(kSitio2), QStringLiteral("mala")).codigo, 403);

  // The status needs the operator key.
  EXPECT_EQ(intercambiar(servidor_->puerto(), peticionOperador("GET", "/status")).codigo, 401);
  const RespuestaHub r = intercambiar(servidor_->puerto(), peticionOperador("GET", "/status", {}, operador_));
  ASSERT_EQ(r.codigo, 200);
  const JsonValor v = leerJSON(QString::fromUtf8(r.cuerpo));
  ASSERT_TRUE(getErroresJSON().isEmpty()) << r.cuerpo.toStdString();
  EXPECT_TRUE(r.cuerpo.contains("\"secure\":true"));
  const JsonValor* sitios = v.miembro(QStringLiteral("sites"));
  ASSERT_TRUE(sitios && sitios->cantidad() == 2);
  auto campo = [&](int i, const char* nombre) { return sitios->elementos()[i].miembro(QString::fromLatin1(nombre))->aTexto(); };
  // Sites appear in registration order; "receivedToday" counts the records the site sent, 2 here.
  EXPECT_EQ(campo(0, "site"), kSitio1);
  EXPECT_EQ(campo(0, "name"), QStringLiteral("Sede Centro"));
  EXPECT_EQ(campo(0, "receivedToday"), QStringLiteral("2"));
  EXPECT_EQ(campo(0, "lastAddress"), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(campo(1, "site"), kSitio2);
  // Both records are still waiting, and since they were fetched but not acknowledged, both also
  // count as acknowledgements outstanding.
  EXPECT_EQ(campo(1, "waiting"), QStringLiteral("2"));
  EXPECT_EQ(campo(1, "acknowledgementsOutstanding"), QStringLiteral("2"));
  EXPECT_EQ(campo(1, "receivedToday"), QStringLiteral("0"));
  // The wrong key tried above is recorded as the site's last error.
  EXPECT_TRUE(campo(1, "lastError").contains(QStringLiteral("wrong site key")));

  // The page: a browser sends the key as the password of Basic authentication.
  const RespuestaHub sin = intercambiar(servidor_->puerto(), peticionOperador("GET", "/"));
  EXPECT_EQ(sin.codigo, 401);
  EXPECT_TRUE(sin.cabeceras.contains("WWW-Authenticate: Basic"));
  // The user name part is not what is checked; only the password, the operator key, matters, and
  // the next test sends an empty user name.
  const QByteArray basica = "GET / HTTP/1.0\r\nAuthorization: Basic " + ("navegador:" + operador_.toUtf8()).toBase64() + "\r\n\r\n";
  const RespuestaHub pagina = intercambiar(servidor_->puerto(), basica);
  ASSERT_EQ(pagina.codigo, 200);
  EXPECT_TRUE(pagina.cabeceras.contains("Content-Type: text/html"));
  EXPECT_TRUE(pagina.cuerpo.contains("Sede Centro"));
  EXPECT_TRUE(pagina.cuerpo.contains("Sede Norte"));
  EXPECT_TRUE(pagina.cuerpo.contains(kSitio2.toLatin1()));
}

TEST_F(ServidorSeguro, NombresConMarcasHTMLSeEscapanEnLaPagina) {
  // A site name holding markup, an ampersand and a literal "%1".
  servidor_->registro().agregarSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00003"),
                                     QStringLiteral("<script>alert(1)</script> & %1"));
  escuchar();
  const QByteArray basica = "GET / HTTP/1.0\r\nAuthorization: Basic " + (":" + operador_.toUtf8()).toBase64() + "\r\n\r\n";
  const RespuestaHub pagina = intercambiar(servidor_->puerto(), basica);
  ASSERT_EQ(pagina.codigo, 200);
  EXPECT_FALSE(pagina.cuerpo.contains("<script>"));
  // Each special character is escaped, and "%1" comes through unchanged.
  EXPECT_TRUE(pagina.cuerpo.contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; %1"));
  const RespuestaHub json = intercambiar(servidor_->puerto(), peticionOperador("GET", "/status", {}, operador_));
  // The same name must not break the status JSON either.
  leerJSON(QString::fromUtf8(json.cuerpo));
  EXPECT_TRUE(getErroresJSON().isEmpty());
}

TEST_F(ServidorSeguro, TLSConAutoridadDePrueba) {
  CaPrueba ca;
  ASSERT_TRUE(ca.valida()) << ca.error().toStdString();
  QString error;
  // A missing key file makes the setup fail, and the error message names the file.
  EXPECT_FALSE(servidor_->configurarTLS(ca.certificado(), hub_.dir.filePath(QStringLiteral("no-existe.key")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no-existe.key"))) << error.toStdString();
  ASSERT_TRUE(servidor_->configurarTLS(ca.certificado(), ca.clave(), &error)) << error.toStdString();
  escuchar();

  // A client trusting the test authority is served and then closed, just as in clear text.
  RespuestaHub r = agente(getData(kSitio1), clave1_, ca.ca());
  EXPECT_EQ(r.codigo, 200);
  EXPECT_TRUE(r.cerrada);
  // A client that does not trust the authority never sends its request.
  const int antes = servidor_->atendidas();
  r = agente(getData(kSitio1), clave1_, ca.certificadoAjeno());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_FALSE(r.errorTLS.isEmpty());
  EXPECT_EQ(servidor_->atendidas(), antes);
  // Clear text to a TLS port gets no answer.
  r = intercambiar(servidor_->puerto(), peticionAgente(getData(kSitio1), clave1_), {}, 3000);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(servidor_->atendidas(), antes);
}
