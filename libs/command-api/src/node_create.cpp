// Creating a binder node: a free title on disk, the node in the tree, its file or folder, and
// the saved layout. The index is not written here; the next save or rebuild indexes the node.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "binder_steps.hpp"
#include "velmora/binder-model/file_names.hpp"
#include "velmora/command-api/binder_names.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/binder_paths.hpp"
#include "velmora/command-api/canvas_file.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/content_hash.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace fs = std::filesystem;
using binder_steps::TreeCheckpoint;

namespace {

// A plain write (no temporary file); the name search found the path free, and O_EXCL keeps a
// file that appeared since from being truncated.
std::error_code write_new_file(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return {errno, std::system_category()};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::error_code ec(errno, std::system_category());
      ::close(fd);
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return {errno, std::system_category()};
  return {};
}

// The content hash of the file written (none for a folder, or an image already in place).
std::expected<std::optional<std::string>, CommandError> create_on_disk(const bm::BinderNode& node, const fs::path& abs,
                                                                       const std::optional<std::string>& canvas_kind) {
  std::error_code ec;
  switch (node.kind) {
    case bm::NodeKind::document: {
      fs::create_directories(abs.parent_path(), ec);
      if (ec) return std::unexpected(io_error_to_command_error(ec));
      auto written = document_io::new_document(abs, node.title, node.ulid);
      if (!written) return std::unexpected(CommandError::io(written.error().message()));
      return std::move(written->content_hash);
    }
    case bm::NodeKind::folder:
      fs::create_directories(abs, ec);
      if (ec) return std::unexpected(io_error_to_command_error(ec));
      return std::nullopt;
    case bm::NodeKind::canvas: {
      fs::create_directories(abs.parent_path(), ec);
      if (ec) return std::unexpected(io_error_to_command_error(ec));
      const std::string text = new_canvas_text(node.ulid, canvas_kind.value_or("relationship-map"), node.title);
      if (auto failed = write_new_file(abs, text)) return std::unexpected(io_error_to_command_error(failed));
      return util_io::content_hash(text);
    }
    case bm::NodeKind::image:
      if (!path_exists(abs)) {
        return std::unexpected(
            CommandError::invalid_input(fmt::format("image file not found at expected path: {}", abs.string())));
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bm::NodeKind node_kind_from_text(std::string_view kind) {
  if (kind == "image") return bm::NodeKind::image;
  if (kind == "folder") return bm::NodeKind::folder;
  if (kind == "canvas") return bm::NodeKind::canvas;
  return bm::NodeKind::document;
}

namespace binder_steps {

std::expected<BinderNodeDto, CommandError> create_in_tree(bm::BinderTree& tree, const CreateNodeArgs& args,
                                                          const std::string& ulid,
                                                          fs_watcher::OwnWriteRegistry* own_writes) {
  const bm::NodeKind kind = node_kind_from_text(args.kind);
  // project.json holds so many levels and no more: a deeper node could not be saved, and its
  // folder left on disk would make every later open fail.
  if (level_below(tree, args.parent_ulid) > project_model::max_node_depth) {
    return std::unexpected(CommandError::invalid_input(
        fmt::format("cannot create a node more than {} levels deep", project_model::max_node_depth)));
  }
  if (args.parent_ulid) {
    const bm::BinderNode* parent = bm::find_node(tree, *args.parent_ulid);
    if (parent != nullptr && (parent->kind == bm::NodeKind::canvas || parent->kind == bm::NodeKind::image)) {
      return std::unexpected(CommandError::invalid_input("cannot create a node inside a canvas or image node"));
    }
  }

  bm::BinderNode node;
  node.ulid = ulid;
  node.parent_ulid = args.parent_ulid;
  node.kind = kind;
  if (kind == bm::NodeKind::image) {
    // The file is already in place; its name is taken as given, so it must stay one name
    // inside its folder.
    if (auto ok = check_image_file_name(args.title); !ok) return std::unexpected(ok.error());
    node.disk_name = args.title;
    node.title = image_title_from_file_name(args.title);
  } else {
    if (auto ok = check_title_file_name(args.title); !ok) return std::unexpected(ok.error());
    auto title = unique_node_title(tree, args.parent_ulid, kind, args.title);
    if (!title) return std::unexpected(title.error());
    node.title = std::move(*title);
  }
  const bm::ChildList* siblings = bm::find_child_list(tree, args.parent_ulid);
  node.order = siblings ? siblings->size() : 0;

  TreeCheckpoint checkpoint;
  checkpoint.keep_list(tree, args.parent_ulid);
  checkpoint.keep_node(tree, ulid);
  const bm::BinderNode inserted = node;
  auto rel = bm::insert_node(tree, std::move(node));
  if (!rel) {
    checkpoint.restore(tree);
    return std::unexpected(tree_failure(std::move(rel.error())));
  }
  const fs::path abs = tree.root / *rel;
  const bool existed = path_exists(abs);
  auto made = create_on_disk(inserted, abs, args.canvas_kind);
  if (!made) {
    checkpoint.restore(tree);
    return std::unexpected(made.error());
  }
  // Its echo is no outside change: announced, the open editor would read its own new file again.
  if (own_writes != nullptr && *made) fs_watcher::record_own_write(*own_writes, abs, **made);

  const bm::BinderNode* found = bm::find_node(tree, ulid);
  if (found == nullptr) return std::unexpected(CommandError::internal(fmt::format("node {} not found after create", ulid)));
  BinderNodeDto dto = node_to_dto(tree, *found);
  if (auto saved = save_binder_structure(tree); !saved) {
    // What this call made goes again (a folder only while still empty); an image's file was the
    // writer's before and stays.
    if (!existed && kind != bm::NodeKind::image) {
      std::error_code ignored;
      fs::remove(abs, ignored);
    }
    checkpoint.restore(tree);
    return std::unexpected(saved.error());
  }
  return dto;
}

}  // namespace binder_steps

}  // namespace velmora::command_api
