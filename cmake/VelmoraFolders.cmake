# Every folder of the build in dependency order: a folder depends only on folders listed before it
# (docs/architecture.md draws the graph). CMake resolves target names when it generates, so the
# order is the layering written down, not a build workaround.
set(VELMORA_FOLDERS
  # the shared helpers
  libs/util-io
  # store libraries: project files, documents, index, watcher
  libs/project-model
  libs/binder-model
  libs/document-revision
  libs/document-io
  libs/document-merge
  libs/db-index
  libs/fs-watcher
  libs/project-manager
  # subsystem libraries: above the store, knowing nothing of command-api; a new one goes here
  libs/compile-service
  libs/snapshot-service
  libs/binder-layout-merge
  libs/cloud-sync
  libs/backup-service
  libs/import-service
  libs/story-bible
  packages/velmora-mcp
  # the MCP bridge program outside AI clients start, over the endpoint library
  packages/velmora-mcp-bridge
  # engines and outside-tool adapters
  packages/language-pack
  packages/lemmatization
  packages/thesaurus
  packages/rhyme
  packages/pos
  packages/assistant
  packages/rclone
  packages/languagetool
  packages/spelling
  packages/pack-builder
  # the command layer, binding the subsystems to the managed states
  libs/command-api
  # the application
  app
  # the MCP SDK client session through the bridge against the headless application
  tests/mcp-client
)
