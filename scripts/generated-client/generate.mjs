// Generates api.d.ts from the OpenAPI document named by the first argument with openapi-typescript.
// The generator types `format: binary` as a string; its documented transform makes such a value a
// Blob, which is what a file part of a multipart body and a download are. An object whose fields
// are free (a finding's `params`) is typed as a record of unknown values, not as an empty record.
import { writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import openapiTS, { astToString } from "openapi-typescript";
import ts from "typescript";

const [input, output] = process.argv.slice(2);
const blob = ts.factory.createTypeReferenceNode(ts.factory.createIdentifier("Blob"));
const ast = await openapiTS(pathToFileURL(input), {
  emptyObjectsUnknown: true,
  transform(schema) {
    return schema.format === "binary" ? blob : undefined;
  },
});
writeFileSync(output, astToString(ast));
