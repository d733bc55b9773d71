-- kasm51 in Neovim: the filetype of kasm51 sources and the language
-- server kasm51-lsp, started for each such buffer with Neovim's own LSP
-- client. Works with Neovim 0.7 and later.
--
--   require('kasm51').setup()                       -- *.a51 files
--   require('kasm51').setup({ patterns = { '*.a51', '*.asm' } })
--   require('kasm51').setup({ settings = { kasm51 = { encoding = 'cp437' } } })
--
-- Options: cmd (the server's command line, default { 'kasm51-lsp' }),
-- patterns (file names that are kasm51 sources), on_attach (default: the
-- mappings of M.default_on_attach; give your own to replace them, and
-- call M.default_on_attach from it to keep them), and, passed to the
-- client as vim.lsp takes them: handlers, flags, capabilities,
-- init_options (encoding = 'utf-8' | 'latin1' | 'cp437', inlayHints =
-- true | false) and settings (the same under kasm51 = { ... }).
local M = {}

-- The usual mappings of a buffer the server serves, and completion by
-- <C-x><C-o>.
function M.default_on_attach(_, bufnr)
  vim.bo[bufnr].omnifunc = 'v:lua.vim.lsp.omnifunc'
  local function map(lhs, rhs, desc)
    vim.keymap.set('n', lhs, rhs, { buffer = bufnr, silent = true, desc = desc })
  end
  map('K', vim.lsp.buf.hover, 'kasm51: hover')
  map('gd', vim.lsp.buf.definition, 'kasm51: go to the definition')
  map('gr', vim.lsp.buf.references, 'kasm51: references')
  map('<C-k>', vim.lsp.buf.signature_help, 'kasm51: operand forms')
  map('<leader>rn', vim.lsp.buf.rename, 'kasm51: rename')
  map('<leader>ca', vim.lsp.buf.code_action, 'kasm51: quick fix')
  map('<leader>cl', vim.lsp.codelens.run, 'kasm51: code lens')
  map('<leader>f', function()
    if vim.lsp.buf.format then vim.lsp.buf.format({ async = true }) else vim.lsp.buf.formatting() end
  end, 'kasm51: format the buffer')
  map('[d', vim.diagnostic.goto_prev, 'kasm51: previous diagnostic')
  map(']d', vim.diagnostic.goto_next, 'kasm51: next diagnostic')
  map('<leader>e', vim.diagnostic.open_float, 'kasm51: the diagnostic')
  -- Neovim asks for code lenses only when told: on entering the buffer,
  -- when the cursor rests and on leaving insert mode, and at once.
  local group = vim.api.nvim_create_augroup('kasm51_lenses_' .. bufnr, { clear = true })
  vim.api.nvim_create_autocmd({ 'BufEnter', 'CursorHold', 'InsertLeave' }, {
    group = group,
    buffer = bufnr,
    callback = function() vim.lsp.codelens.refresh() end,
  })
  -- Once the client counts the buffer attached (after on_attach): a
  -- refresh before that sends nothing, and Neovim 0.7 would then wait for
  -- its answer for ever.
  vim.schedule(function()
    if vim.api.nvim_buf_is_valid(bufnr) then vim.api.nvim_buf_call(bufnr, vim.lsp.codelens.refresh) end
  end)
end

M.defaults = {
  cmd = { 'kasm51-lsp' },
  patterns = { '*.a51' },
  on_attach = M.default_on_attach,
  handlers = nil,
  flags = nil,
  capabilities = nil,
  init_options = nil,
  settings = nil,
}

local options = vim.deepcopy(M.defaults)
local client_id = nil -- Neovim 0.7: one client serves every buffer

local function client_config(bufnr)
  local name = vim.api.nvim_buf_get_name(bufnr)
  return {
    name = 'kasm51',
    cmd = options.cmd,
    root_dir = vim.fn.fnamemodify(name ~= '' and name or '.', ':p:h'),
    on_attach = options.on_attach,
    handlers = options.handlers,
    flags = options.flags,
    capabilities = options.capabilities,
    init_options = options.init_options,
    settings = options.settings,
  }
end

-- Starts the server for a buffer, or attaches the running one.
function M.attach(bufnr)
  bufnr = bufnr or vim.api.nvim_get_current_buf()
  if vim.lsp.start then
    return vim.lsp.start(client_config(bufnr), { bufnr = bufnr })
  end
  if not client_id or not vim.lsp.get_client_by_id(client_id) then
    client_id = vim.lsp.start_client(client_config(bufnr))
  end
  if client_id then
    vim.lsp.buf_attach_client(bufnr, client_id)
  end
  return client_id
end

function M.setup(opts)
  options = vim.tbl_extend('force', vim.deepcopy(M.defaults), opts or {})
  local group = vim.api.nvim_create_augroup('kasm51', { clear = true })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group,
    pattern = options.patterns,
    callback = function(args)
      vim.bo[args.buf].filetype = 'kasm51'
    end,
  })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'kasm51',
    callback = function(args)
      vim.bo[args.buf].commentstring = '; %s'
      M.attach(args.buf)
    end,
  })
end

return M
