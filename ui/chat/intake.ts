// The chat's intake of one file: routed by its name and media type to the analysis of a
// technical task, the attached image, the reference-model dialog or a refusal.
import type { AnalyzeTzRequest } from '../src/api/service';
import type { TzBrief } from '../src/types';
import { chatTexts as t } from './chatTexts';
import { failureText } from '../src/messages';
import {
  decodeUtf8,
  fileExtension,
  intakeRoute,
  isReferenceModel,
  rawBase64,
  type ReferenceModel,
} from './chatRules';

export interface PendingReference {
  model: ReferenceModel;
  /** The file's text as read: what the commit hands on. */
  text: string;
}

export interface IntakeContext {
  analyze(request: AnalyzeTzRequest): Promise<{ brief: TzBrief }>;
  setAnalysing(on: boolean): void;
  setBrief(brief: TzBrief, sourceName: string): void;
  setImage(base64: string): void;
  setReference(reference: PendingReference): void;
  /** The blocking message box; awaited so that a second one shows only after the first. */
  box(text: string): Promise<void> | void;
}

function read(file: Blob, as: 'dataURL' | 'arrayBuffer'): Promise<string | ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string | ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    if (as === 'dataURL') reader.readAsDataURL(file);
    else reader.readAsArrayBuffer(file);
  });
}

export const readDataUrl = (file: Blob) => read(file, 'dataURL') as Promise<string>;
export const readText = async (file: Blob) => decodeUtf8((await read(file, 'arrayBuffer')) as ArrayBuffer);

async function analyse(file: File, kind: 'pdf' | 'dxf', ctx: IntakeContext): Promise<void> {
  ctx.setAnalysing(true);
  try {
    const request: AnalyzeTzRequest =
      kind === 'pdf'
        ? { kind: 'pdf', pdfBase64: rawBase64(await readDataUrl(file)) }
        : { kind: 'dxf', dxfText: await readText(file) };
    const answer = await ctx.analyze(request);
    ctx.setBrief(answer.brief, file.name);
  } catch (err) {
    await ctx.box((kind === 'pdf' ? t.pdfFailed : t.dxfFailed) + failureText(err));
  } finally {
    ctx.setAnalysing(false);
  }
}

async function takeReference(file: File, ctx: IntakeContext): Promise<void> {
  let text: string;
  let value: unknown;
  try {
    text = await readText(file);
    value = JSON.parse(text);
    // The JSON text null has no members to read: reading one fails here, as a parse does.
    void (value as Record<string, unknown>).metadata;
  } catch (err) {
    // The parser's failure in its full form, "SyntaxError: …".
    await ctx.box(t.parseFailed + String(err));
    return;
  }
  if (!isReferenceModel(value)) {
    await ctx.box(t.badStructure);
    return;
  }
  ctx.setReference({ model: value, text });
}

/** Routes one file; never fails to its caller: every failure ends in a message box. */
export async function routeIntakeFile(file: File, ctx: IntakeContext): Promise<void> {
  switch (intakeRoute(file.name, file.type)) {
    case 'pdf':
      return analyse(file, 'pdf', ctx);
    case 'dxf':
      return analyse(file, 'dxf', ctx);
    case 'dwg':
      await ctx.box(t.dwgRefused);
      return;
    case 'json':
      return takeReference(file, ctx);
    case 'image':
      // Read in the background; a failed read attaches nothing and shows nothing.
      readDataUrl(file).then(
        (url) => ctx.setImage(rawBase64(url)),
        () => undefined,
      );
      return;
    default:
      await ctx.box(t.formatRefused(fileExtension(file.name)));
  }
}
