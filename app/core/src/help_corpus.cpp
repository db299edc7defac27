// The help corpus the assistant's router answers from when no model is available. Content for
// the writer, in English and Spanish.
#include "velmora/app/engine_defaults.hpp"

#include <nlohmann/json.hpp>

namespace velmora::app {

namespace {

constexpr std::string_view kHelpCorpus = R"corpus(
[
 {
  "question": "How do I export my manuscript?",
  "answer": "Open the Compile panel, choose DOCX, EPUB or PDF and a format, then press Compile. Velmora writes the file where you choose.",
  "answer_es": "Abre el panel Compilar, elige DOCX, EPUB o PDF y un formato, y pulsa Compilar. Velmora guarda el archivo donde elijas.",
  "intent": "flow.compile",
  "tags": [
   "compile",
   "export",
   "docx",
   "epub",
   "pdf"
  ]
 },
 {
  "question": "How do I make an ebook?",
  "answer": "Compile to EPUB: open the Compile panel, pick EPUB as the output and a format such as the standard novel layout.",
  "answer_es": "Compila a EPUB: abre el panel Compilar, elige EPUB como salida y un formato como la maqueta estándar de novela.",
  "intent": "flow.compile",
  "tags": [
   "compile",
   "epub",
   "ebook"
  ]
 },
 {
  "question": "Can I leave some documents out of the export?",
  "answer": "Yes. In the Compile panel untick the documents to skip, or exclude whole statuses such as Draft.",
  "answer_es": "Sí. En el panel Compilar desmarca los documentos que quieras omitir o excluye estados enteros como Borrador.",
  "intent": "flow.compile",
  "tags": [
   "compile",
   "exclude",
   "status"
  ]
 },
 {
  "question": "How do I change chapter titles in the output?",
  "answer": "Edit the compile format: each section layout decides whether titles are shown and how they are numbered.",
  "answer_es": "Edita el formato de compilación: cada disposición de sección decide si se muestran los títulos y cómo se numeran.",
  "intent": "flow.compile",
  "tags": [
   "compile",
   "format",
   "titles"
  ]
 },
 {
  "question": "How do I preview the compiled book?",
  "answer": "Use Preview in the Compile panel to see the first pages with the chosen format before writing the file.",
  "answer_es": "Usa Vista previa en el panel Compilar para ver las primeras páginas con el formato elegido antes de generar el archivo.",
  "intent": "flow.compile",
  "tags": [
   "compile",
   "preview"
  ]
 },
 {
  "question": "Can I save my own compile format?",
  "answer": "Yes. Change a format in the Compile panel and save it under a new name; built-in formats stay as they are.",
  "answer_es": "Sí. Cambia un formato en el panel Compilar y guárdalo con otro nombre; los formatos incluidos no cambian.",
  "intent": "flow.compile",
  "tags": [
   "compile",
   "format",
   "custom"
  ]
 },
 {
  "question": "How do I add front matter such as a dedication?",
  "answer": "Mark the documents as front matter in the Compile panel; they are placed before the first chapter.",
  "answer_es": "Marca los documentos como preliminares en el panel Compilar; se colocan antes del primer capítulo.",
  "intent": "flow.compile",
  "tags": [
   "compile",
   "front matter",
   "dedication"
  ]
 },
 {
  "question": "How do I add a new chapter?",
  "answer": "In the binder, use the + button or right-click a folder and choose New document. Drag it to put it in order.",
  "answer_es": "En el archivador usa el botón + o haz clic derecho en una carpeta y elige Nuevo documento. Arrástralo para ordenarlo.",
  "intent": "flow.binder",
  "tags": [
   "binder",
   "chapter",
   "new document"
  ]
 },
 {
  "question": "How do I reorder scenes?",
  "answer": "Drag documents in the binder. The order in the binder is the order of the manuscript.",
  "answer_es": "Arrastra los documentos en el archivador. El orden del archivador es el orden del manuscrito.",
  "intent": "flow.binder",
  "tags": [
   "binder",
   "order",
   "move"
  ]
 },
 {
  "question": "Where did my deleted document go?",
  "answer": "Deleted documents go to the Trash at the bottom of the binder. Restore them from there at any time.",
  "answer_es": "Los documentos borrados van a la Papelera, al final del archivador. Puedes restaurarlos desde allí cuando quieras.",
  "intent": "flow.binder",
  "tags": [
   "binder",
   "trash",
   "restore"
  ]
 },
 {
  "question": "How do I rename a document?",
  "answer": "Double-click its title in the binder, or right-click and choose Rename. The file on disk is renamed too.",
  "answer_es": "Haz doble clic en su título en el archivador o clic derecho y Renombrar. El archivo en disco también cambia de nombre.",
  "intent": "flow.binder",
  "tags": [
   "binder",
   "rename"
  ]
 },
 {
  "question": "Can I duplicate a chapter?",
  "answer": "Right-click it in the binder and choose Duplicate; the copy appears right below with all its contents.",
  "answer_es": "Haz clic derecho en el archivador y elige Duplicar; la copia aparece justo debajo con todo su contenido.",
  "intent": "flow.binder",
  "tags": [
   "binder",
   "duplicate",
   "copy"
  ]
 },
 {
  "question": "What is a section type?",
  "answer": "Section types tell Compile how to lay out a document: chapter, scene, front matter and so on. Set it from the binder menu.",
  "answer_es": "Los tipos de sección indican a Compilar cómo maquetar un documento: capítulo, escena, preliminares, etc. Se eligen en el menú del archivador.",
  "intent": "flow.binder",
  "tags": [
   "binder",
   "section type"
  ]
 },
 {
  "question": "How do I start a new novel?",
  "answer": "On the home screen choose New project, give it a name and a folder. Velmora creates a folder you can open with any editor.",
  "answer_es": "En la pantalla de inicio elige Nuevo proyecto, ponle nombre y carpeta. Velmora crea una carpeta que puedes abrir con cualquier editor.",
  "intent": "flow.new_project",
  "tags": [
   "new project",
   "start",
   "create"
  ]
 },
 {
  "question": "Can I import a manuscript from Word?",
  "answer": "Yes. Choose Import on the home screen and pick a DOCX file; chapters become documents in the binder.",
  "answer_es": "Sí. Elige Importar en la pantalla de inicio y selecciona un DOCX; los capítulos se convierten en documentos del archivador.",
  "intent": "flow.new_project",
  "tags": [
   "import",
   "docx",
   "word"
  ]
 },
 {
  "question": "Can I bring a Scrivener project over?",
  "answer": "Yes. Import the .scriv bundle from the home screen; the binder, documents and notes are converted.",
  "answer_es": "Sí. Importa el paquete .scriv desde la pantalla de inicio; se convierten el archivador, los documentos y las notas.",
  "intent": "flow.new_project",
  "tags": [
   "import",
   "scrivener"
  ]
 },
 {
  "question": "Where are my projects stored?",
  "answer": "A project is an ordinary folder ending in .velmora, holding Markdown files you can read without Velmora.",
  "answer_es": "Un proyecto es una carpeta normal que termina en .velmora, con archivos Markdown legibles sin Velmora.",
  "intent": "flow.new_project",
  "tags": [
   "project",
   "folder",
   "storage"
  ]
 },
 {
  "question": "How do I open a project from another computer?",
  "answer": "Copy or sync the .velmora folder and open it from the home screen; or open a .velm archive.",
  "answer_es": "Copia o sincroniza la carpeta .velmora y ábrela desde la pantalla de inicio, o abre un archivo .velm.",
  "intent": "flow.new_project",
  "tags": [
   "open",
   "project",
   "archive"
  ]
 },
 {
  "question": "How do I turn on spell checking?",
  "answer": "Spelling is checked as you type. Choose the language in Settings > Language; extra dictionaries can be downloaded there.",
  "answer_es": "La ortografía se revisa al escribir. Elige el idioma en Ajustes > Idioma; allí puedes descargar más diccionarios.",
  "intent": "help.spellcheck",
  "tags": [
   "spelling",
   "spellcheck",
   "language"
  ]
 },
 {
  "question": "How do I add a word to the dictionary?",
  "answer": "Right-click the underlined word and choose Add to dictionary. The word is kept in this project's own dictionary.",
  "answer_es": "Haz clic derecho en la palabra subrayada y elige Añadir al diccionario. Se guarda en el diccionario del proyecto.",
  "intent": "help.spellcheck",
  "tags": [
   "spelling",
   "dictionary",
   "add word"
  ]
 },
 {
  "question": "Why are character names marked as misspelled?",
  "answer": "Add them to the dictionary once, or create story-bible entries; names from the story bible are not flagged.",
  "answer_es": "Añádelos al diccionario una vez o crea fichas en la biblia; los nombres de la biblia no se marcan.",
  "intent": "help.spellcheck",
  "tags": [
   "spelling",
   "names",
   "story bible"
  ]
 },
 {
  "question": "Can I check spelling in Spanish?",
  "answer": "Yes. Spanish is built in; pick it as the project language or for a single document.",
  "answer_es": "Sí. El español viene incluido; elígelo como idioma del proyecto o de un documento.",
  "intent": "help.spellcheck",
  "tags": [
   "spelling",
   "spanish",
   "language"
  ]
 },
 {
  "question": "How do I install another dictionary?",
  "answer": "Open Settings > Language > Dictionaries and install the one you need; it downloads once and works offline.",
  "answer_es": "Abre Ajustes > Idioma > Diccionarios e instala el que necesites; se descarga una vez y funciona sin conexión.",
  "intent": "help.spellcheck",
  "tags": [
   "spelling",
   "dictionary",
   "download"
  ]
 },
 {
  "question": "How do I see spelling suggestions?",
  "answer": "Right-click an underlined word to see suggestions and pick one to replace it.",
  "answer_es": "Haz clic derecho en una palabra subrayada para ver sugerencias y elige una para sustituirla.",
  "intent": "help.spellcheck",
  "tags": [
   "spelling",
   "suggestions"
  ]
 },
 {
  "question": "How do I check grammar?",
  "answer": "Grammar checking uses LanguageTool, which runs on your computer. Install it from Settings > Writing aids and start it.",
  "answer_es": "La gramática se revisa con LanguageTool, que funciona en tu ordenador. Instálalo desde Ajustes > Ayudas de escritura e inícialo.",
  "intent": "help.grammar",
  "tags": [
   "grammar",
   "languagetool"
  ]
 },
 {
  "question": "Does grammar checking send my text online?",
  "answer": "No. LanguageTool runs locally; your manuscript never leaves your machine.",
  "answer_es": "No. LanguageTool funciona en local; tu manuscrito no sale de tu equipo.",
  "intent": "help.grammar",
  "tags": [
   "grammar",
   "privacy",
   "offline"
  ]
 },
 {
  "question": "Why does LanguageTool not start?",
  "answer": "It needs Java 17 or later; Velmora downloads a Java runtime if none is found. Try Stop and Start in Settings.",
  "answer_es": "Necesita Java 17 o posterior; Velmora descarga un entorno Java si no encuentra ninguno. Prueba Detener e Iniciar en Ajustes.",
  "intent": "help.grammar",
  "tags": [
   "grammar",
   "java",
   "start"
  ]
 },
 {
  "question": "What do the style highlights mean?",
  "answer": "They mark repetitions, adverbs, gerunds and long sentences. Switch each one on or off from the View menu.",
  "answer_es": "Marcan repeticiones, adverbios, gerundios y frases largas. Activa o desactiva cada una desde el menú Ver.",
  "intent": "help.grammar",
  "tags": [
   "style",
   "highlights",
   "repetition"
  ]
 },
 {
  "question": "Can I find synonyms?",
  "answer": "Select a word and open the thesaurus; install the thesaurus data for your language first.",
  "answer_es": "Selecciona una palabra y abre el diccionario de sinónimos; instala antes los datos de tu idioma.",
  "intent": "help.grammar",
  "tags": [
   "thesaurus",
   "synonyms"
  ]
 },
 {
  "question": "What is the assistant?",
  "answer": "A local language model that answers questions about writing and your project. It runs on your computer through Ollama.",
  "answer_es": "Un modelo de lenguaje local que responde preguntas sobre escritura y tu proyecto. Funciona en tu ordenador mediante Ollama.",
  "intent": "help.assistant",
  "tags": [
   "assistant",
   "ollama",
   "ai"
  ]
 },
 {
  "question": "How do I install the assistant?",
  "answer": "Open Settings > Assistant and choose Install; Velmora sets up Ollama and downloads the chosen model.",
  "answer_es": "Abre Ajustes > Asistente y elige Instalar; Velmora prepara Ollama y descarga el modelo elegido.",
  "intent": "help.assistant",
  "tags": [
   "assistant",
   "install",
   "model"
  ]
 },
 {
  "question": "Which model should I choose?",
  "answer": "Smaller models answer faster; larger ones write better but need more memory. Qwen3 1.7B suits most laptops.",
  "answer_es": "Los modelos pequeños responden antes; los grandes escriben mejor pero necesitan más memoria. Qwen3 1.7B sirve en casi cualquier portátil.",
  "intent": "help.assistant",
  "tags": [
   "assistant",
   "model",
   "memory"
  ]
 },
 {
  "question": "Does the assistant read my manuscript?",
  "answer": "Only on this computer: it indexes the open project locally so it can answer about your story. Nothing is uploaded.",
  "answer_es": "Solo en este ordenador: indexa el proyecto abierto en local para responder sobre tu historia. No se sube nada.",
  "intent": "help.assistant",
  "tags": [
   "assistant",
   "privacy",
   "index"
  ]
 },
 {
  "question": "How do I reindex my project?",
  "answer": "Open the assistant panel and choose Reindex after large changes; it updates what the assistant knows.",
  "answer_es": "Abre el panel del asistente y elige Reindexar tras cambios grandes; actualiza lo que sabe el asistente.",
  "intent": "help.assistant",
  "tags": [
   "assistant",
   "index",
   "reindex"
  ]
 },
 {
  "question": "Can outside AI tools read my project?",
  "answer": "Only if you allow it: enable the agent endpoint in Settings and choose what agents may do. You can pause them anytime.",
  "answer_es": "Solo si lo permites: activa el acceso de agentes en Ajustes y elige qué pueden hacer. Puedes pausarlos cuando quieras.",
  "intent": "help.assistant",
  "tags": [
   "agents",
   "mcp",
   "permission"
  ]
 },
 {
  "question": "How do I change the editor font?",
  "answer": "Open Settings > Appearance and pick a font and size; the project remembers its font.",
  "answer_es": "Abre Ajustes > Apariencia y elige fuente y tamaño; el proyecto recuerda su fuente.",
  "intent": "help.settings",
  "tags": [
   "settings",
   "font",
   "appearance"
  ]
 },
 {
  "question": "How do I switch the interface language?",
  "answer": "Choose English or Spanish in Settings > Language; menus change at once.",
  "answer_es": "Elige inglés o español en Ajustes > Idioma; los menús cambian al instante.",
  "intent": "help.settings",
  "tags": [
   "settings",
   "language",
   "interface"
  ]
 },
 {
  "question": "How do I write without distractions?",
  "answer": "Turn on distraction-free mode from the View menu; set a background and the text width in Settings.",
  "answer_es": "Activa el modo sin distracciones desde el menú Ver; elige fondo y ancho del texto en Ajustes.",
  "intent": "help.settings",
  "tags": [
   "settings",
   "distraction free",
   "focus"
  ]
 },
 {
  "question": "How do I set a word goal?",
  "answer": "Open Project > Targets, enter a word target and an optional deadline; progress shows in the statistics.",
  "answer_es": "Abre Proyecto > Objetivos, indica un objetivo de palabras y una fecha opcional; el progreso aparece en las estadísticas.",
  "intent": "help.settings",
  "tags": [
   "settings",
   "word target",
   "goal"
  ]
 },
 {
  "question": "How do I sync with the cloud?",
  "answer": "Connect a cloud remote in Settings > Cloud sync; projects then sync when you save and when you come back to the window.",
  "answer_es": "Conecta un servicio en Ajustes > Sincronización; los proyectos se sincronizan al guardar y al volver a la ventana.",
  "intent": "help.settings",
  "tags": [
   "settings",
   "cloud",
   "sync"
  ]
 },
 {
  "question": "How do I play ambient sounds?",
  "answer": "Open the ambient mixer, install the sound pack once and mix rain, café or fire to taste.",
  "answer_es": "Abre el mezclador de ambiente, instala el paquete de sonidos una vez y mezcla lluvia, café o fuego a tu gusto.",
  "intent": "help.settings",
  "tags": [
   "settings",
   "ambient",
   "sounds"
  ]
 },
 {
  "question": "What is a snapshot?",
  "answer": "A saved copy of one document at a moment in time. Take one before a big rewrite and roll back if you need to.",
  "answer_es": "Una copia guardada de un documento en un momento dado. Haz una antes de reescribir y vuelve atrás si lo necesitas.",
  "intent": "help.snapshots",
  "tags": [
   "snapshots",
   "versions"
  ]
 },
 {
  "question": "How do I take a snapshot?",
  "answer": "Open the Snapshots panel of the document and choose Take snapshot, optionally with a label.",
  "answer_es": "Abre el panel Instantáneas del documento y elige Tomar instantánea, con una etiqueta si quieres.",
  "intent": "help.snapshots",
  "tags": [
   "snapshots",
   "create"
  ]
 },
 {
  "question": "How do I restore an older version?",
  "answer": "In the Snapshots panel pick the version, compare it with the current text, then choose Restore.",
  "answer_es": "En el panel Instantáneas elige la versión, compárala con el texto actual y pulsa Restaurar.",
  "intent": "help.snapshots",
  "tags": [
   "snapshots",
   "restore",
   "rollback"
  ]
 },
 {
  "question": "Does Velmora make snapshots by itself?",
  "answer": "Yes. After saves it keeps automatic snapshots, at most one every ten minutes per document, and prunes old ones.",
  "answer_es": "Sí. Tras guardar conserva instantáneas automáticas, como mucho una cada diez minutos por documento, y borra las antiguas.",
  "intent": "help.snapshots",
  "tags": [
   "snapshots",
   "automatic"
  ]
 },
 {
  "question": "How do backups work?",
  "answer": "Velmora zips the whole project on a schedule into a Velmora backups folder beside it and keeps daily, weekly and monthly copies.",
  "answer_es": "Velmora comprime el proyecto entero según una programación en una carpeta de copias junto a él y conserva copias diarias, semanales y mensuales.",
  "intent": "help.snapshots",
  "tags": [
   "backups",
   "schedule",
   "zip"
  ]
 },
 {
  "question": "How do I restore a backup?",
  "answer": "Open Project > Backups, choose a backup and restore it into a new folder; your current project is left untouched.",
  "answer_es": "Abre Proyecto > Copias de seguridad, elige una y restáurala en una carpeta nueva; el proyecto actual no se toca.",
  "intent": "help.snapshots",
  "tags": [
   "backups",
   "restore"
  ]
 },
 {
  "question": "What is the story bible?",
  "answer": "A place for characters, places, scenes and notes about your world, kept as Markdown files in the StoryBible folder.",
  "answer_es": "Un lugar para personajes, lugares, escenas y notas de tu mundo, guardados como archivos Markdown en la carpeta StoryBible.",
  "intent": "help.storybible",
  "tags": [
   "story bible",
   "characters",
   "world"
  ]
 },
 {
  "question": "How do I add a character?",
  "answer": "Open the story bible, choose New entry and the Character type; fill in the fields you need.",
  "answer_es": "Abre la biblia, elige Nueva ficha y el tipo Personaje; rellena los campos que necesites.",
  "intent": "help.storybible",
  "tags": [
   "story bible",
   "character",
   "entry"
  ]
 },
 {
  "question": "How do I link characters to each other?",
  "answer": "Open an entry and add a relationship, such as sister of or rival of; it shows on both entries.",
  "answer_es": "Abre una ficha y añade una relación, como hermana de o rival de; aparece en las dos fichas.",
  "intent": "help.storybible",
  "tags": [
   "story bible",
   "relationships"
  ]
 },
 {
  "question": "How do I use a plot structure?",
  "answer": "Apply a methodology such as the three-act structure or the hero's journey; Velmora creates the scaffold of beats.",
  "answer_es": "Aplica una metodología como la estructura en tres actos o el viaje del héroe; Velmora crea el esquema de momentos.",
  "intent": "help.storybible",
  "tags": [
   "story bible",
   "plot",
   "structure"
  ]
 },
 {
  "question": "Can I tag entries?",
  "answer": "Yes. Add tags in an entry's header and filter the story bible by tag; renaming a tag updates every entry.",
  "answer_es": "Sí. Añade etiquetas en la cabecera de la ficha y filtra la biblia por etiqueta; renombrar una etiqueta actualiza todas las fichas.",
  "intent": "help.storybible",
  "tags": [
   "story bible",
   "tags"
  ]
 },
 {
  "question": "How do I see where a character appears?",
  "answer": "Open the entry's backlinks to see every scene that mentions it.",
  "answer_es": "Abre las referencias de la ficha para ver todas las escenas que la mencionan.",
  "intent": "help.storybible",
  "tags": [
   "story bible",
   "backlinks"
  ]
 }
])corpus";

}  // namespace

std::string_view help_corpus_text() { return kHelpCorpus; }

std::vector<CorpusEntry> parse_help_corpus(std::string_view text) {
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_array()) {
    return {};
  }
  std::vector<CorpusEntry> out;
  out.reserve(doc.size());
  for (const auto& item : doc) {
    if (!item.is_object()) {
      return {};
    }
    CorpusEntry entry;
    for (auto [key, field] : {std::pair{"question", &entry.question}, std::pair{"answer", &entry.answer},
                              std::pair{"answer_es", &entry.answer_es}, std::pair{"intent", &entry.intent}}) {
      auto it = item.find(key);
      if (it == item.end() || !it->is_string()) {
        return {};
      }
      *field = it->get<std::string>();
    }
    auto tags = item.find("tags");
    if (tags == item.end() || !tags->is_array()) {
      return {};
    }
    for (const auto& tag : *tags) {
      if (!tag.is_string()) {
        return {};
      }
      entry.tags.push_back(tag.get<std::string>());
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace velmora::app
