import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";

// The host embeds whatever lands in outDir and serves it from its own origin,
// so every asset is addressed absolutely from "/".
export default defineConfig({
  base: "/",
  publicDir: "assets",
  plugins: [react(), tailwindcss()],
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
    setupFiles: ["./test-setup.ts"],
    // Whole screens on a busy machine: the first test of a file also pays for its set-up.
    testTimeout: 30_000,
  },
});
