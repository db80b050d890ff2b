// Lints the front end: TypeScript's recommended checks, the rules of hooks with exhaustive
// effect dependencies, no import cycles, and imports that point one way only:
// app → screens and the exam → updates, sheet, components → store → host, never back (only
// the store talks to the host);
// the primitives in components/ui import nothing of the application, no application code
// imports the test helpers, and another folder is imported through "@/", never "../".
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { importX, createNodeResolver } from "eslint-plugin-import-x";

const frontendDir = import.meta.dirname;

// Each folder with the folders it must never import from.
const layers = [
  {
    target: "./host",
    from: ["./store", "./sheet", "./updates", "./components", "./screens", "./exam", "./app"],
  },
  {
    target: "./store",
    from: ["./sheet", "./updates", "./components", "./screens", "./exam", "./app"],
  },
  {
    target: "./sheet",
    from: ["./host", "./updates", "./components", "./screens", "./exam", "./app"],
  },
  {
    target: "./components",
    from: ["./store", "./host", "./sheet", "./updates", "./screens", "./exam", "./app"],
  },
  { target: "./updates", from: ["./host", "./screens", "./exam", "./app"] },
  { target: "./exam", from: ["./host", "./screens", "./app"] },
  { target: "./screens", from: ["./host", "./app"] },
];

const oneWay = "imports point one way: app → screens → store → host, never back";
const zones = [
  ...layers.map(({ target, from }) => ({ target, from, message: oneWay })),
  {
    target: "./components/ui",
    from: "./components",
    except: ["./ui"],
    message: "the primitives in components/ui import nothing of the application",
  },
  {
    target: [
      "./app",
      "./host",
      "./store",
      "./sheet",
      "./components",
      "./updates",
      "./screens",
      "./exam",
    ],
    from: ["./testing", "./sheet/testing", "./host/__mocks__"],
    message: "only tests use the test helpers",
  },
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
      "import-x/resolver-next": [
        createNodeResolver({ extensions: [".ts", ".tsx", ".js"], alias: { "@": [frontendDir] } }),
      ],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": "error",
      "import-x/no-restricted-paths": ["error", { zones }],
      // A file in another folder is named from the front end's root: "@/store", not "../store".
      "no-restricted-imports": [
        "error",
        { patterns: [{ regex: "^\\.\\./", message: 'import from another folder through "@/"' }] },
      ],
    },
  },
  {
    // Tests may reach any layer to build their fixtures.
    files: ["**/*.test.{ts,tsx}", "**/testing/**", "**/__mocks__/**"],
    rules: { "import-x/no-restricted-paths": "off" },
  },
);
