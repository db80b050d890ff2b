// Lints the front end: TypeScript's recommended checks, the rules of hooks with exhaustive
// effect dependencies, no import cycles, and imports that point one way only:
// screens and the exam → updates, sheet, components → store → host, never back.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { importX, createNodeResolver } from "eslint-plugin-import-x";

// Each folder with the folders it must never import from.
const layers = [
  {
    target: "./host",
    from: ["./store", "./sheet", "./updates", "./components", "./screens", "./exam"],
  },
  { target: "./store", from: ["./sheet", "./updates", "./components", "./screens", "./exam"] },
  { target: "./sheet", from: ["./updates", "./components", "./screens", "./exam"] },
  {
    target: "./components",
    from: ["./store", "./host", "./sheet", "./updates", "./screens", "./exam"],
  },
  { target: "./updates", from: ["./screens", "./exam"] },
  { target: "./exam", from: ["./screens"] },
];

export default tseslint.config(
  { ignores: ["node_modules/**", "dist/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": "error",
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: layers.map(({ target, from }) => ({
            target,
            from,
            message: "imports point one way: screens → store → host, never back",
          })),
        },
      ],
    },
  },
  {
    // Tests may reach any layer to build their fixtures.
    files: ["**/*.test.{ts,tsx}", "**/testing/**", "**/__mocks__/**", "test-setup.ts"],
    rules: { "import-x/no-restricted-paths": "off" },
  },
);
