import { defineConfig } from "vite";

// The bundle is served from the application scheme, so every URL stays relative to the page.
// The output folder is given by the CMake build (--outDir) so that several build folders coexist.
export default defineConfig({
  base: "./",
  build: {
    target: "es2022",
    modulePreload: { polyfill: false },
    sourcemap: false,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
  },
});
