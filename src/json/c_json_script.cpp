/*
 * Evaluates the JSON command language. Eval parses once and walks the top-level items, and
 * ExecCommand turns each value into text by its type. ejecutarObjeto runs an object's members in
 * order as commands and evaluates each argument through evaluar, which calls back into
 * ExecCommand. The depth in profundidad_ is counted across that recursion, and variables set
 * during one Eval remain for later calls on the same evaluator.
 */
#include "json/c_json_script.h"

#include <QStringList>

#include "json/c_string_builder.h"
#include "json/json.h"

namespace {

constexpr int32_t kProfundidadMaxima = 40;

// The plain text of a value, not evaluated: scalars as the program writes them, null as
// "null", objects and lists as nothing.
QString textoDe(const JsonValor& v) {
  switch (v.tipo()) {
    case JsonValor::Tipo::Nulo: return QStringLiteral("null");
    case JsonValor::Tipo::Objeto:
    case JsonValor::Tipo::Arreglo: return QString();
    default: return v.aTexto();
  }
}

}  // namespace

QString cJSONScript::Eval(const QString& sJSON) {
  const JsonValor v = leerJSON(sJSON);
  const QString errores = getErroresJSON();
  // A parse with error lines, or a text that is neither object nor list, stops here before any
  // command runs, so a half-read script is never evaluated.
  if (!errores.isEmpty() || v.esVacio()) {
    avisos_.mostrarMensaje(errores, IconoMensaje::Exclamacion, QStringLiteral("Parser Error"));
    return QString();
  }
  cStringBuilder salida;
  auto item = [&](const JsonValor& e) {
    if (e.esNulo()) salida.Append(QLatin1StringView("null"));
    else if (e.esTexto()) salida.Append(e.aTexto());
    else salida.Append(ExecCommand(e));
  };
  if (v.esArreglo()) {
    for (const auto& e : v.elementos()) item(e);
  } else {
    for (const auto& m : v.miembros()) item(m.second);
  }
  return salida.toString();
}

QString cJSONScript::ExecCommand(const JsonValor& obj) {
  // The test comes before the level is raised, so a call that finds 41 open levels returns this
  // message unevaluated, and its caller uses the message as that value's output.
  if (profundidad_ > kProfundidadMaxima) return QStringLiteral("ERROR: Nesting level exceeded.");
  // Leave the depth as found even when evaluation throws.
  struct Nivel {
    int32_t& p;
    explicit Nivel(int32_t& x) : p(x) { ++p; }
    ~Nivel() { --p; }
  } nivel(profundidad_);

  switch (obj.tipo()) {
    case JsonValor::Tipo::Booleano: return obj.valorBooleano() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonValor::Tipo::Nulo: return QStringLiteral("null");
    case JsonValor::Tipo::Texto: return obj.aTexto();
    case JsonValor::Tipo::Arreglo: {
      cStringBuilder salida;
      for (const auto& e : obj.elementos()) salida.Append(ExecCommand(e));
      return salida.toString();
    }
    case JsonValor::Tipo::Objeto: return ejecutarObjeto(obj);
    case JsonValor::Tipo::Numero:
    case JsonValor::Tipo::Vacio: break;
  }
  // Numbers end here, as does the empty value a missing member gives; any comma in the value's
  // text becomes a dot.
  return obj.aTexto().replace(QLatin1Char(','), QLatin1Char('.'));
}

QString cJSONScript::evaluar(const JsonValor& obj, const QString& nombre) {
  const JsonValor* m = obj.miembro(nombre);
  return ExecCommand(m != nullptr ? *m : JsonValor());
}

QString cJSONScript::ejecutarObjeto(const JsonValor& obj) {
  cStringBuilder salida;
  for (const auto& [nombre, valor] : obj.miembros()) {
    // Command names match in any case, so "IF" and "if" run the same branch; a placeholder keeps
    // the name as written, upper-cased.
    const QString comando = nombre.toLower();
    if (comando == QLatin1String("return")) {
      // Unlike every other argument, the value of "return" is not evaluated: an object or list
      // under it writes nothing.
      salida.Append(textoDe(valor));
      continue;
    }
    const bool conMiembros = valor.esObjeto();
    if (comando == QLatin1String("alert")) {
      // A command whose value is not an object has no arguments to read and is passed over
      // silently.
      if (!conMiembros) continue;
      const QString mensaje = evaluar(valor, QStringLiteral("message"));
      const QString titulo = evaluar(valor, QStringLiteral("title"));
      avisos_.mostrarMensaje(mensaje, IconoMensaje::Informacion, titulo);
    } else if (comando == QLatin1String("input")) {
      if (!conMiembros) continue;
      const QString pregunta = evaluar(valor, QStringLiteral("prompt"));
      const QString titulo = evaluar(valor, QStringLiteral("title"));
      const QString porDefecto = evaluar(valor, QStringLiteral("default"));
      salida.Append(avisos_.pedirTexto(pregunta, titulo, porDefecto));
    } else if (comando == QLatin1String("switch")) {
      if (!conMiembros) continue;
      // Only the key is evaluated; each item's "case" is taken as plain text, and both sides are
      // lower-cased. With case "B" and items whose cases are "a" and "b", the second item wins and
      // its "return" member is evaluated and written; with no match, "default" is evaluated
      // instead.
      const QString caso = evaluar(valor, QStringLiteral("case")).toLower();
      const JsonValor* items = valor.miembro(QStringLiteral("items"));
      const JsonValor* elegido = nullptr;
      if (items != nullptr && items->esArreglo()) {
        for (const auto& it : items->elementos()) {
          if (!it.esObjeto()) continue;
          const JsonValor* c = it.miembro(QStringLiteral("case"));
          if (c != nullptr && !c->esNulo() && textoDe(*c).toLower() == caso) {
            elegido = &it;
            break;
          }
        }
      }
      salida.Append(elegido != nullptr ? evaluar(*elegido, QStringLiteral("return")) : evaluar(valor, QStringLiteral("default")));
    } else if (comando == QLatin1String("set")) {
      if (!conMiembros) continue;
      const QString clave = evaluar(valor, QStringLiteral("name"));
      // Set writes nothing; the value is evaluated now and stored as text, replacing any earlier
      // value of that name.
      variables_.insert(clave, evaluar(valor, QStringLiteral("value")));
    } else if (comando == QLatin1String("get")) {
      if (!conMiembros) continue;
      // The stored text passes through ExecCommand as a text, which returns it unchanged; an
      // unknown name, or a value stored empty, writes the evaluated "default".
      const QString guardado = ExecCommand(JsonValor::texto(variables_.value(evaluar(valor, QStringLiteral("name")))));
      salida.Append(guardado.isEmpty() ? evaluar(valor, QStringLiteral("default")) : guardado);
    } else if (comando == QLatin1String("if")) {
      if (!conMiembros) continue;
      const QString v1 = evaluar(valor, QStringLiteral("value1"));
      const QString v2 = evaluar(valor, QStringLiteral("value2"));
      const QString tipo = evaluar(valor, QStringLiteral("type")).toLower();
      bool cierto = false;
      // Only "eq" ignores case. The ordering tests compare character codes as text, so value1 "10"
      // against value2 "9" with type "gt" is false, because "1" sorts before "9". An unknown type
      // also counts as false.
      if (tipo == QLatin1String("eq")) cierto = v1.toLower() == v2.toLower();
      else if (tipo == QLatin1String("gt")) cierto = v1.compare(v2) > 0;
      else if (tipo == QLatin1String("lt")) cierto = v1.compare(v2) < 0;
      else if (tipo == QLatin1String("gte")) cierto = v1.compare(v2) >= 0;
      else if (tipo == QLatin1String("lte")) cierto = v1.compare(v2) <= 0;
      salida.Append(evaluar(valor, cierto ? QStringLiteral("true") : QStringLiteral("false")));
    } else {
      // Any other name becomes a placeholder: an object's member values are joined by commas as
      // plain text, a text is used as is, and other values give empty arguments, so
      // {"fecha":"dd/mm"} writes "<%FECHA(dd/mm)%>".
      QString argumentos;
      if (conMiembros) {
        QStringList partes;
        for (const auto& m : valor.miembros()) partes.append(textoDe(m.second));
        argumentos = partes.join(QLatin1Char(','));
      } else if (valor.esTexto()) {
        argumentos = valor.aTexto();
      }
      salida.Append(QStringLiteral("<%") + nombre.toUpper() + QLatin1Char('(') + argumentos + QStringLiteral(")%>"));
    }
  }
  return salida.toString();
}
