// Lint rules for the page: the recommended sets of ESLint, typescript-eslint and
// eslint-plugin-svelte. Formatting is Prettier's business, so rules about layout are off.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import svelte from "eslint-plugin-svelte";
import globals from "globals";
import ts from "typescript-eslint";
import svelteConfig from "./svelte.config.js";

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ts.configs.recommended,
  svelte.configs.recommended,
  svelte.configs.prettier,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      // A leading underscore marks a parameter or binding that is there for its position only.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_" },
      ],
      // The page replaces its Sets and Maps on every change instead of mutating one in place,
      // so the plain classes are the reactive ones here.
      "svelte/prefer-svelte-reactivity": "off",
      // A string mustache keeps significant whitespace (`{": "}`) that bare markup text would
      // lose between tags.
      "svelte/no-useless-mustaches": "off",
    },
  },
  {
    // TypeScript checks names itself, and knows the DOM types that no-undef does not.
    files: ["**/*.ts", "**/*.svelte"],
    rules: { "no-undef": "off" },
  },
  {
    // Test doubles and harnesses handle payloads and globals the page's types do not describe.
    files: ["tests/**", "dev/**"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    files: ["**/*.svelte", "**/*.svelte.ts"],
    languageOptions: {
      parserOptions: { parser: ts.parser, extraFileExtensions: [".svelte"], svelteConfig },
    },
  },
);
