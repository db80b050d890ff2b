import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import { withBundledFileList } from "./bundledFiles.ts";

// "@/x" names frontend/x from anywhere in the front end (also in tsconfig.json and ESLint).
const frontendDir = fileURLToPath(new URL(".", import.meta.url));

// The host embeds whatever lands in outDir and serves it from its own origin,
// so every asset is addressed absolutely from "/".
export default defineConfig({
  base: "/",
  publicDir: "assets",
  // A production build from CMake also lists the files it bundles, for the copyright file.
  plugins: [react(), ...withBundledFileList(process.env.VORNIK_BUNDLED_FILES, tailwindcss())],
  resolve: { alias: [{ find: /^@\//, replacement: frontendDir }] },
  build: {
    outDir: process.env.VORNIK_DIST ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    setupFiles: ["./testing/setup.ts"],
    // Page tests are kept cheap (pure logic runs without a page, fake timers jump in one step);
    // the limits leave room for a small CI machine that is busy with other work.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
