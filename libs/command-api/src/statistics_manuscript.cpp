#include "statistics_manuscript.hpp"

#include "velmora/compile-service/assemble.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::command_api {

// The manuscript as export would assemble it with the built-in format, whatever the project's
// own compile options say: only the scope is taken from the request.
std::expected<std::vector<std::string>, CommandError> manuscript_texts(const std::filesystem::path& root,
                                                                      const StatsScope& scope) {
  auto layout = project_model::load_layout(root);
  if (!layout) return std::unexpected(internal_error(layout.error().message()));
  compile_service::AssembleOptions options;
  options.scope = scope.documents ? compile_service::CompileScope::documents(scope.ulids)
                                  : compile_service::CompileScope::whole();
  auto items = compile_service::assemble_documents(root, layout->nodes, options);
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (auto& item : items) {
    if (auto* text = std::get_if<compile_service::TextItem>(&item)) texts.push_back(std::move(text->markdown));
  }
  return texts;
}

}  // namespace velmora::command_api
